# Installation into a prefix (cmake --install) and the Debian package (cpack, make package).
# The desktop entry, the icon and the AppStream metainfo share one application id:
# the desktop file is named after it, as AppStream and the menus expect.
include(GNUInstallDirs)

set(FOLDER_OCR_APP_ID io.github.folder_ocr.folder_ocr)
# The program names its desktop entry by it too (QGuiApplication::desktopFileName).
target_compile_definitions(folder-ocr PRIVATE FOLDER_OCR_APP_ID="${FOLDER_OCR_APP_ID}")
set(FOLDER_OCR_CONTACT "The folder-ocr developers <folder-ocr@users.noreply.github.com>" CACHE STRING
    "Who answers for the package: its Maintainer field, changelog and copyright file")
# Software centres take a screenshot only from a web address; the metainfo
# names none until one is given.
set(FOLDER_OCR_SCREENSHOT_URL "" CACHE STRING
    "Public web address of docs/screenshot.png, shown by software centres; none when empty")

if(FOLDER_OCR_SCREENSHOT_URL)
  set(FOLDER_OCR_SCREENSHOTS "
  <screenshots>
    <screenshot type=\"default\">
      <caption>The window after a run over a folder of images</caption>
      <image>${FOLDER_OCR_SCREENSHOT_URL}</image>
    </screenshot>
  </screenshots>
")
endif()
configure_file(${PROJECT_SOURCE_DIR}/data/${FOLDER_OCR_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/data/${FOLDER_OCR_APP_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/copyright ${PROJECT_BINARY_DIR}/data/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/changelog ${PROJECT_BINARY_DIR}/data/changelog @ONLY)

# Debian installs the changelog and the manual page compressed, without a time
# stamp in the compressed file, so that a rebuild gives the same bytes.
foreach(document data/changelog data/folder-ocr.1)
  get_filename_component(document_name ${document} NAME)
  set(plain ${PROJECT_SOURCE_DIR}/${document})
  if(document_name STREQUAL "changelog")
    set(plain ${PROJECT_BINARY_DIR}/${document})
  endif()
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/data/${document_name}.gz
                     COMMAND gzip -9 -n -c ${plain} > ${PROJECT_BINARY_DIR}/data/${document_name}.gz
                     DEPENDS ${plain} VERBATIM)
  list(APPEND compressed_documents ${PROJECT_BINARY_DIR}/data/${document_name}.gz)
endforeach()
add_custom_target(compressed_documents ALL DEPENDS ${compressed_documents})

install(TARGETS folder-ocr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/${FOLDER_OCR_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/${FOLDER_OCR_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_BINARY_DIR}/data/${FOLDER_OCR_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_BINARY_DIR}/data/folder-ocr.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/data/copyright ${PROJECT_BINARY_DIR}/data/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Name, version and summary come from project().
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VENDOR "The folder-ocr developers")
set(CPACK_PACKAGE_CONTACT "${FOLDER_OCR_CONTACT}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The summary line is project()'s description; this is the text below it.
set(CPACK_PACKAGE_DESCRIPTION "Folder OCR is a small desktop program with one window: choose the language
of the images, enter a folder and press Run. Every image in the folder is
read in turn with Tesseract and its text is appended to the result area.
The window's texts are in Japanese and English.

The English trained data is installed with the package and the Japanese one
is recommended; for any other language of the list, install its
tesseract-ocr-* package, or tesseract-ocr-all for all of them.")
# The shared libraries the program links against are found by dpkg-shlibdeps;
# what follows is added to them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Orientation detection, for the second look at a page that is read as garbage
# because it lies turned.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tesseract-ocr-eng, tesseract-ocr-osd")
# Without fonts for their scripts, texts in Hindi, Thai, Amharic and two dozen
# other languages of the list show in the result area as rows of empty boxes.
# Japanese set in vertical columns is read with its vertical model; the other
# three come with tesseract-ocr-all.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tesseract-ocr-jpn, tesseract-ocr-jpn-vert, fonts-noto-cjk, fonts-noto-core")
# Qt's own texts (the edit menus of the path field and the result area) in the session's language.
string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", qt6-translations-l10n")
# Every language of the list at once.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tesseract-ocr-all")
include(CPack)
