#!/usr/bin/env bash
# cmake --install into a temporary prefix: the installed program runs a profile on a real tree without a
# display, and the desktop entry and the icon are where desktops look for them.
#   tst_install.sh CMAKE BUILD_DIR
set -euo pipefail
cmake="$1"
build="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

for file in bin/hozamo share/applications/hozamo.desktop share/icons/hicolor/scalable/apps/hozamo.svg \
  share/icons/hicolor/256x256/apps/hozamo.png; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
[ -x "$prefix/bin/hozamo" ] || { echo "bin/hozamo is not executable"; exit 1; }
grep -qx 'Exec=hozamo' "$prefix/share/applications/hozamo.desktop"
grep -qx 'Icon=hozamo' "$prefix/share/applications/hozamo.desktop"
# scripts/install-deps installs desktop-file-utils: without it the entry would go unchecked.
command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate is missing (desktop-file-utils)"; exit 1; }
desktop-file-validate "$prefix/share/applications/hozamo.desktop"

# A profile on a small tree, run from the installed program.
mkdir -p "$tmp/config/Mirudo/hozamo" "$tmp/source/sub" "$tmp/backup"
printf 'one\n' >"$tmp/source/a.txt"
printf 'two\n' >"$tmp/source/sub/b.txt"
printf 'three\n' >"$tmp/source/sub/c d.txt"
cat >"$tmp/config/Mirudo/hozamo/hozamo.ini" <<INI
[File_Action]
MAX=1
ID_01=FROM_DIR=$tmp/source>TO_DIR=$tmp/backup
NAME_01=INSTALLED
INI
status=0
(cd "$tmp" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$tmp/config" \
   "$prefix/bin/hozamo" --run INSTALLED >"$tmp/out" 2>"$tmp/err") || status=$?
if [ "$status" -ne 0 ]; then
  echo "hozamo --run INSTALLED ended with $status:"; cat "$tmp/err"; exit 1
fi
diff -r "$tmp/source" "$tmp/backup"
[ "$(wc -l <"$tmp/out")" -eq 3 ] || { echo "expected three copied files:"; cat "$tmp/out"; exit 1; }
