#!/usr/bin/env bash
# Installs the Debian packages that the program needs: `install-deps.sh run` what
# building and running it take, `install-deps.sh test` those and what the tests,
# the package checks, the benchmark and the fuzzer add. Only what is missing is
# installed; apt runs through sudo when we are not root.
set -euo pipefail

# One recognition language pack per code of the language table, so that every row works.
language_codes=(
  jpn eng hin kor chi-sim chi-tra asm urd kan guj sin tam tel pan mar mal gle aze amh
  ara ita yid iku ind uig ukr est epo oci ori cat glg khm kir que cos san syr snd swe
  spa slv swa sun ceb dzo tha tgk tat chr tir div dan tur ton nep nor hat pus hun fil
  fin fao fry bul bre vie heb ben pol bos por mlt yor lav ltz rus frm enm grc mon gla bel
)

run_packages=(
  # build
  build-essential cmake pkg-config
  qt6-base-dev libtesseract-dev libleptonica-dev libtiff-dev libxcb1-dev
  # libwebp's demuxer: a WebP's container, an animation's first frame
  libwebp-dev
  # zlib's CRC, for a PNG chunk's checksum
  zlib1g-dev
  # HEIC and AVIF: libheif for the files, libde265 and dav1d for their HEVC and AV1
  libheif-dev libde265-dev libdav1d-dev
  # the Thaana font built into the program is derived from fonts-noto-core's with fontTools
  python3-fonttools
  # run: the engine with its data; fonts for the Japanese half of the window and
  # for every script that the languages of the list are written in
  tesseract-ocr fonts-noto-cjk fonts-noto-core fonts-dejavu-core
  # the second look at turned pages and at columns of Japanese, Korean and Chinese
  tesseract-ocr-osd tesseract-ocr-jpn-vert tesseract-ocr-kor-vert tesseract-ocr-chi-sim-vert
  tesseract-ocr-chi-tra-vert
  # Qt's own texts, such as the edit menus of the path field and the result area, in the session's language
  qt6-translations-l10n
)
for code in "${language_codes[@]}"; do
  run_packages+=("tesseract-ocr-$code")
done

test_packages=(
  # a real X server, a window manager and a way to drive them as a person would
  xvfb openbox xdotool x11-utils locales wmctrl xclip libxcb-xfixes0-dev
  # the engine's command-line tool measured beside the program
  time
  # heif-convert: HEIC and AVIF decoded to PNG for the engine's command-line tool
  libheif-examples
  # the Debian package's tools, its checks and the validators of its desktop
  # entry, metainfo and manual page
  dpkg-dev file desktop-file-utils appstream lintian man-db
  # fuzz: clang with libFuzzer and the sanitizer runtimes, and its OpenMP
  clang libclang-rt-14-dev libomp-14-dev
)

case "${1:-}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
