#!/usr/bin/env bash
# `cmake --install` with a prefix puts the program, its desktop entry and its icon where
# desktops look for them, and desktop-file-validate accepts the entry without a remark.
#   install.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1 prefix=$2/prefix
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -x "$prefix/bin/rgbcut" ] || fail "bin/rgbcut is not installed"
entry=$prefix/share/applications/rgbcut.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/rgbcut.svg
[ -f "$entry" ] || fail "the desktop entry is not installed"
[ -f "$icon" ] || fail "the icon is not installed"

if [ -f "$entry" ]; then
    report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate refuses the entry"
    [ -z "$report" ] || fail "desktop-file-validate remarks: $report"
    # The entry names what was installed: the program on the PATH, the icon by its theme name.
    grep -qx "Exec=rgbcut" "$entry" || fail "the entry does not start bin/rgbcut"
    grep -qx "Icon=$(basename "$icon" .svg)" "$entry" || fail "the entry names another icon"
fi
[ -f "$icon" ] && ! grep -q "<svg" "$icon" && fail "the icon is not an SVG image"

[ "$failures" -eq 0 ] && echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
[ "$failures" -eq 0 ]
