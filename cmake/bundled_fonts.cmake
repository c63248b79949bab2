# Fonts built into the program and loaded at start-up (src/app/window/bundled_fonts.cpp):
# copies of Debian's Noto Sans Thaana that Qt 6.4 takes for Thaana text, made by
# scripts/derive_thaana_font.py, which says why. Built into the program, they
# need nothing found at run time.
set(FOLDER_OCR_NOTO_FONTS /usr/share/fonts/truetype/noto CACHE PATH
    "Folder of Debian's Noto fonts (package fonts-noto-core), which the Thaana font is derived from")
# Debian's own Python, for which python3-fonttools installs fontTools; a python3
# found first on the PATH (a virtual environment, pyenv) may lack it.
find_program(FOLDER_OCR_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH
             DOC "Python with fontTools (package python3-fonttools)")
if(NOT FOLDER_OCR_PYTHON)
  message(FATAL_ERROR "No python3 in /usr/bin: install python3-fonttools (scripts/install-deps.sh run), "
                      "or set FOLDER_OCR_PYTHON to a Python that has fontTools")
endif()
execute_process(COMMAND ${FOLDER_OCR_PYTHON} -c "import fontTools" RESULT_VARIABLE fonttools_missing
                OUTPUT_QUIET ERROR_QUIET)
if(fonttools_missing)
  message(FATAL_ERROR "${FOLDER_OCR_PYTHON} cannot import fontTools, which derives the program's Thaana font: "
                      "install python3-fonttools (scripts/install-deps.sh run)")
endif()

set(derived_font_folder ${CMAKE_CURRENT_BINARY_DIR}/fonts)
file(MAKE_DIRECTORY ${derived_font_folder})
set(bundled_fonts)
# Bold too: the result area takes the desktop's fixed font, which may be set to a bold style.
foreach(style Regular Bold)
  set(debian_font ${FOLDER_OCR_NOTO_FONTS}/NotoSansThaana-${style}.ttf)
  if(NOT EXISTS ${debian_font})
    message(FATAL_ERROR "${debian_font} is missing, which the program's Thaana font is derived from: "
                        "install fonts-noto-core (scripts/install-deps.sh run), "
                        "or set FOLDER_OCR_NOTO_FONTS to the folder that holds it")
  endif()
  set(derived_font ${derived_font_folder}/NotoSansThaana-${style}.ttf)
  add_custom_command(OUTPUT ${derived_font}
                     COMMAND ${FOLDER_OCR_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/derive_thaana_font.py
                             ${debian_font} ${derived_font}
                     DEPENDS ${debian_font} ${PROJECT_SOURCE_DIR}/scripts/derive_thaana_font.py
                     COMMENT "Deriving Noto Sans Thaana ${style} with a GSUB table for Thaana" VERBATIM)
  list(APPEND bundled_fonts ${derived_font})
endforeach()
qt_add_resources(folder_ocr_core bundled_fonts PREFIX /fonts BASE ${derived_font_folder} FILES ${bundled_fonts})
