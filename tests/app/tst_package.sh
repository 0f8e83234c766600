#!/usr/bin/env bash
# cpack -G DEB: the package holds both programs, the desktop entry and the icons, and its Depends come from
# dpkg-shlibdeps. The command-line program runs from the unpacked files. On a disposable machine (root with
# CI=true, or a chroot) the package is installed with apt-get and a profile runs from the installed program.
#   tst_package.sh CPACK BUILD_DIR
set -euo pipefail
cpack="$1"
build="$2"
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (package dpkg-dev)"; exit 0; }
done
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp" # apt's sandbox user reads the package from here

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; exit 1; }
deb="$(ls "$tmp"/hozamo_*.deb)"
contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
for file in ./usr/bin/hozamo ./usr/bin/hozamo-cli ./usr/share/applications/hozamo.desktop \
  ./usr/share/icons/hicolor/scalable/apps/hozamo.svg ./usr/share/icons/hicolor/256x256/apps/hozamo.png; do
  grep -qx -- "$file" <<<"$contents" || { echo "not in the package: $file"; echo "$contents"; exit 1; }
done
depends="$(dpkg-deb -f "$deb" Depends)"
for dep in libqt6core6 libqt6widgets6 libcurl4 libssl3 libpugixml1v5 qt6-qpa-plugins; do
  grep -q "\b$dep\b" <<<"$depends" || { echo "Depends lacks $dep: $depends"; exit 1; }
done

# The unpacked command-line program: no window libraries, and it runs.
dpkg-deb -x "$deb" "$tmp/root"
if ldd "$tmp/root/usr/bin/hozamo-cli" | grep -Eq 'libQt6(Widgets|Gui|PrintSupport)'; then
  echo "hozamo-cli loads window libraries:"; ldd "$tmp/root/usr/bin/hozamo-cli"; exit 1
fi
version="$(env -u DISPLAY -u WAYLAND_DISPLAY "$tmp/root/usr/bin/hozamo-cli" --version)"
[ "$version" = "hozamo $(dpkg-deb -f "$deb" Version)" ] || { echo "unexpected version: $version"; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP install: not root"; echo PASS; exit 0
fi
if [ "${CI:-}" != true ] && ! ischroot 2>/dev/null; then
  echo "SKIP install: installs only on a disposable machine (root with CI=true, or a chroot)"; echo PASS; exit 0
fi
if dpkg-query -W -f='${Status}' hozamo 2>/dev/null | grep -q "install ok installed"; then
  echo "SKIP install: a hozamo package is installed already and is left as it is"; echo PASS; exit 0
fi
(cd "$tmp" && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "./$(basename "$deb")") \
  >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; exit 1; }
trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y hozamo >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
[ "$(/usr/bin/hozamo-cli --version)" = "$version" ]

mkdir -p "$tmp/config/Mirudo/hozamo" "$tmp/source/sub" "$tmp/backup"
printf 'one\n' >"$tmp/source/a.txt"
printf 'two\n' >"$tmp/source/sub/b.txt"
cat >"$tmp/config/Mirudo/hozamo/hozamo.ini" <<INI
[File_Action]
MAX=1
ID_01=FROM_DIR=$tmp/source>TO_DIR=$tmp/backup
NAME_01=PACKAGED
INI
env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$tmp/config" XDG_STATE_HOME="$tmp/state" \
  /usr/bin/hozamo-cli --run PACKAGED >"$tmp/out" 2>"$tmp/err" || { cat "$tmp/err"; exit 1; }
diff -r "$tmp/source" "$tmp/backup"
grep -q '"profile":"PACKAGED"' "$tmp/state/hozamo/history.jsonl"
# A schedule made by the installed window program runs the installed command line.
env -u DISPLAY XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp" /usr/bin/hozamo --schedule PACKAGED daily 03:00 >/dev/null
grep -q '^ExecStart="/usr/bin/hozamo-cli" --scheduled "--run=PACKAGED"$' "$tmp"/config/systemd/user/hozamo-profile-*.service
echo PASS
