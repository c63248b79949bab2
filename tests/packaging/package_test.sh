#!/usr/bin/env bash
# Checks of the installed program and of its Debian package. Each check works in a
# folder of its own and installs or packages from the build tree itself, so the
# checks can run in any order or all at once.
#
# Usage: package_test.sh CHECK BUILD_DIR SOURCE_DIR NAME VERSION APP_ID
#   installed-files  install into a temporary root; validate the desktop entry and the metainfo
#   deb              build the .deb with cpack; check its control fields and contents; unpack it
#   start            install into a temporary root; run the desktop entry's Exec line in Xvfb
set -euo pipefail

check=$1 build_dir=$2 source_dir=$3 name=$4 version=$5 app_id=$6
title='フォルダ内の画像の文字お越し/Transcription of images in a folder'

desktop_file=usr/share/applications/$app_id.desktop
icon_file=usr/share/icons/hicolor/scalable/apps/$app_id.svg
metainfo_file=usr/share/metainfo/$app_id.metainfo.xml
program_file=usr/bin/$name
manual_file=usr/share/man/man1/$name.1.gz
copyright_file=usr/share/doc/$name/copyright
changelog_file=usr/share/doc/$name/changelog.gz
installed_files=("$program_file" "$desktop_file" "$icon_file" "$metainfo_file" "$manual_file" "$copyright_file"
                 "$changelog_file")

if [ "$check" = start-in-x-server ]; then
  work=$8  # the folder of the start check that called
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

fail() { echo "FAIL: $*" >&2; exit 1; }

install_into() {
  DESTDIR=$1 cmake --install "$build_dir" --prefix /usr >"$work/install.log" \
    || { cat "$work/install.log" >&2; fail "cmake --install"; }
}

# The files of a root (an install or an unpacked package): all there, the entry and the
# metainfo accepted by their validators without errors or warnings.
check_root() {
  local root=$1 file output
  for file in "${installed_files[@]}"; do
    [ -f "$root/$file" ] || fail "$file is not installed"
  done
  [ -x "$root/$program_file" ] || fail "$program_file is not executable"
  file -b "$root/$program_file" | grep -q '^ELF .* executable' || fail "$program_file is not a program"

  output=$(desktop-file-validate "$root/$desktop_file" 2>&1) || fail "desktop-file-validate: $output"
  echo "desktop-file-validate $desktop_file: ${output:-no remark}"
  if grep -E ': (error|warning):' <<<"$output"; then fail "desktop-file-validate found a fault"; fi

  # Not even a pedantic remark: what software centres show stays exact.
  output=$(appstreamcli validate --pedantic --no-net "$root/$metainfo_file" 2>&1) || fail "appstreamcli validate: $output"
  echo "appstreamcli validate --pedantic: $output"
  if grep -E '^[EWIP]: ' <<<"$output"; then fail "appstreamcli validate has remarks"; fi
  # The tree check also finds the desktop entry that the metainfo launches.
  appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
}

# The value of a key of the [Desktop Entry] group.
desktop_value() {
  sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$2"'=//p}' "$1" | head -n 1
}

case $check in
  installed-files)
    install_into "$work/root"
    check_root "$work/root"
    [ "$(desktop_value "$work/root/$desktop_file" Icon)" = "$app_id" ] || fail "the entry's Icon is not $app_id"
    [ -n "$(desktop_value "$work/root/$desktop_file" 'Name\[ja\]')" ] || fail "the entry has no Japanese name"
    # Software centres show a screenshot only from a web address, and none is
    # configured: the metainfo names none rather than a placeholder.
    if grep -q '<screenshot' "$work/root/$metainfo_file"; then fail "the metainfo names a screenshot with no address"; fi
    grep -q '<project_license>Apache-2.0</project_license>' "$work/root/$metainfo_file" || fail "the metainfo has no licence"
    file -b "$source_dir/docs/screenshot.png" | grep -q '^PNG image data' || fail "docs/screenshot.png is not a PNG picture"
    # The manual page reads without a complaint from man.
    output=$(man --warnings -l "$work/root/$manual_file" 2>&1 >/dev/null) || fail "man cannot show $manual_file"
    [ -z "$output" ] || fail "man warns about $manual_file: $output"
    cmp -s "$source_dir/LICENSE" /usr/share/common-licenses/Apache-2.0 || fail "LICENSE is not the Apache License 2.0"
    ;;

  deb)
    cpack --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
      || { cat "$work/cpack.log" >&2; fail cpack; }
    deb=$work/out/${name}_${version}_$(dpkg --print-architecture).deb
    [ -f "$deb" ] || { ls "$work/out" >&2; fail "no package $deb"; }

    dpkg-deb --field "$deb"
    field() { dpkg-deb --field "$deb" "$1"; }
    [ "$(field Package)" = "$name" ] || fail "Package is not $name"
    [ "$(field Version)" = "$version" ] || fail "Version is not $version"
    [ -n "$(field Description)" ] || fail "no Description"
    # Each item of a list field on a line of its own, without its version.
    items() { field "$1" | tr ',' '\n' | sed -e 's/^ *//' -e 's/ .*//'; }
    # tesseract-ocr-eng is ours; the libraries come from dpkg-shlibdeps. Debian
    # 12's libheif1 has its codecs built in, and the program decodes HEVC and AV1
    # with libde265 and dav1d itself.
    for package in tesseract-ocr-eng tesseract-ocr-osd libc6 libstdc++6 libqt6widgets6 libtesseract5 \
                   libheif1 libde265-0 libdav1d6; do
      items Depends | grep -qx "$package" || fail "Depends lacks $package"
    done
    field Depends | grep -q 'libc6 (>= ' || fail "Depends has no computed version of libc6"
    # An animated WebP's first frame is found by libwebp's demuxer.
    items Depends | grep -qx libwebpdemux2 || fail "Depends lacks libwebpdemux2"
    for package in tesseract-ocr-jpn tesseract-ocr-jpn-vert fonts-noto-cjk fonts-noto-core; do
      items Recommends | grep -qx "$package" || fail "Recommends lacks $package"
    done
    items Recommends | grep -qx qt6-translations-l10n || fail "Recommends lacks qt6-translations-l10n"
    items Suggests | grep -qx tesseract-ocr-all || fail "Suggests lacks tesseract-ocr-all"
    field Maintainer | grep -qE '^[^<]+ <[^@>]+@[^>]+>$' || fail "the Maintainer field holds no contact address"

    # Debian's own checks of the package: not one error or warning; the
    # informational and pedantic tags are shown.
    lintian --info --pedantic --fail-on error,warning "$deb" 2>&1 | tee "$work/lintian.log" || fail "lintian: $(cat "$work/lintian.log")"

    dpkg-deb --contents "$deb" >"$work/contents"
    for file in "${installed_files[@]}"; do
      grep -qE " \./$file\$" "$work/contents" || { cat "$work/contents" >&2; fail "the package lacks $file"; }
    done
    dpkg -x "$deb" "$work/root"
    check_root "$work/root"
    ;;

  start)
    install_into "$work/root"
    command=$(desktop_value "$work/root/$desktop_file" Exec)
    [ -n "$command" ] || fail "the entry has no Exec line"
    # The Exec line, run as written, finds the installed program first on the PATH.
    PATH=$work/root/usr/bin:$PATH "$source_dir/scripts/with-x-server.sh" \
      "$0" start-in-x-server "$build_dir" "$source_dir" "$name" "$version" "$app_id" "$command" "$work"
    ;;

  start-in-x-server)
    command=$7
    export LC_ALL=C.UTF-8 XDG_RUNTIME_DIR=$work/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    # Started as a desktop session starts an entry: Qt picks its platform from the
    # display. A QT_QPA_PLATFORM=offscreen inherited from a headless caller would
    # give a window that no X server ever sees, and a Wayland display another server.
    env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY sh -c "exec $command" >"$work/program.log" 2>&1 &
    program=$!
    trap 'kill "$program" 2>/dev/null || true' EXIT
    program_said() {
      if [ -s "$work/program.log" ]; then
        echo "the program's standard error and output:" >&2
        cat "$work/program.log" >&2
      else
        echo "the program wrote nothing to standard error or output" >&2
      fi
    }
    # Every wait below polls for what the next step needs, for as long as it
    # takes; none is a fixed pause. Under ctest, which ends the check after
    # FOLDER_OCR_TEST_TIMEOUT seconds, a wait gives up nine tenths of the way
    # there, so that what never came is named, with what the program said.
    give_up_at=
    [ -n "${FOLDER_OCR_TEST_TIMEOUT:-}" ] && give_up_at=$((SECONDS + FOLDER_OCR_TEST_TIMEOUT * 9 / 10))
    time_is_up() { [ -n "$give_up_at" ] && [ "$SECONDS" -ge "$give_up_at" ]; }
    wait_for() {
      local what=$1
      shift
      until "$@"; do
        kill -0 "$program" 2>/dev/null || { program_said; fail "the program ended while the check waited for $what"; }
        if time_is_up; then program_said; fail "the check's time ran out waiting for $what"; fi
        sleep 0.1
      done
    }
    window=
    found() { window=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1) && [ -n "$window" ]; }
    wait_for "a window titled '$title'" found
    [ "$(xdotool getwindowpid "$window")" = "$program" ] || fail "the window is not the started program's"
    [ "$(readlink -f "/proc/$program/exe")" = "$(readlink -f "$work/root/$program_file")" ] \
      || fail "the Exec line did not start the installed program"
    echo "window $window: $(xdotool getwindowname "$window")"
    # Shown is not yet managed: until the window manager has taken the window
    # (listed it among its clients and set its WM_STATE), a close has
    # nothing to act on, and is lost.
    managed() {
      xprop -root _NET_CLIENT_LIST | tr ',#' '  ' | tr ' ' '\n' | grep -qix "$(printf '0x%x' "$window")" \
        && xprop -id "$window" WM_STATE | grep -q 'window state: Normal'
    }
    wait_for "the window manager to take the window" managed
    # An X11 window manager finds the window's entry, and its icon, by the
    # entry's StartupWMClass: the instance or the class of the window's WM_CLASS.
    wm_class=$(desktop_value "$work/root/$desktop_file" StartupWMClass)
    xprop -id "$window" WM_CLASS | sed 's/^[^=]*= //' | tr ',' '\n' | sed 's/^ *"\(.*\)"$/\1/' | grep -qx "$wm_class" \
      || fail "the window's $(xprop -id "$window" WM_CLASS) does not name the entry's StartupWMClass $wm_class"
    # Closed as a user would, by the window manager's close button, then the
    # program ends by itself. The request goes to the window manager as the
    # button's does (_NET_CLOSE_WINDOW): its close key, sent through XTEST, was
    # lost now and then on a loaded machine, the window active and focused.
    wmctrl -i -c "$window"
    while kill -0 "$program" 2>/dev/null; do
      if time_is_up; then
        # Whether the close reached the program: a window still shown says the request was lost.
        if xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; then shown='still shown'; else shown='gone'; fi
        kill "$program"
        program_said
        fail "the program had not ended after its window was closed when the check's time ran out; its window is $shown"
      fi
      sleep 0.1
    done
    status=0
    wait "$program" || status=$?
    [ "$status" -eq 0 ] || { program_said; fail "the program ended with status $status"; }
    ;;

  *) fail "unknown check $check" ;;
esac
echo "$check: ok"
