#!/bin/sh
# The desktop's registration of .rnl files: the install target puts
# KoNavi's desktop entry and its file type in place; the entry passes
# desktop-file-validate, the type file xmllint, and the desktop's type
# database built from it maps a .rnl name to KoNavi's type.
# Usage: check-desktop-files.sh BUILD_DIR WORK_DIR
set -eu
build="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" --component konavi >/dev/null
share="$work/prefix/share"
desktop-file-validate "$share/applications/konavi.desktop"
grep -qx 'MimeType=application/x-konavi-document;' "$share/applications/konavi.desktop"
xmllint --noout "$share/mime/packages/konavi-document.xml"
update-mime-database "$share/mime" >/dev/null
grep -qx '50:application/x-konavi-document:\*\.rnl' "$share/mime/globs2"
# A broken entry is refused: the check can fail.
printf '[Desktop Entry]\nName=x\n' >"$work/broken.desktop"
if desktop-file-validate "$work/broken.desktop" >/dev/null 2>&1; then
    echo "desktop-file-validate took an entry without Type" >&2
    exit 1
fi
echo "konavi desktop files: ok"
