#!/usr/bin/env bash
# Desktop notices on a private session bus: a command-line run that an error ends, and one with a file it could
# not back up, each send one Notify call naming the profile; a clean run sends none; without a session bus a run
# neither waits nor fails.
set -euo pipefail
binary="$1"
for tool in dbus-run-session dbus-monitor; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (packages dbus-daemon, dbus-bin)"; exit 0
  fi
done

work="$(mktemp -d)"
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/config/Mirudo/hozamo" "$work/clean" "$work/broken" "$work/broken-target/new.txt/inside" \
  "$work/partial/locked" "$work/clean-target" "$work/partial-target"
echo a > "$work/clean/a.txt"
echo n > "$work/broken/new.txt"
echo p > "$work/partial/ok.txt"
echo s > "$work/partial/locked/secret.txt"
cat > "$work/config/Mirudo/hozamo/hozamo.ini" <<INI
[File_Action]
MAX=3
ID_01=FROM_DIR=$work/clean>TO_DIR=$work/clean-target
NAME_01=Clean
ID_02=FROM_DIR=$work/broken>TO_DIR=$work/broken-target
NAME_02=壊れた先
ID_03=FROM_DIR=$work/partial>TO_DIR=$work/partial-target
NAME_03=Partial
INI
chmod 0 "$work/partial/locked"
# Root reads every folder: the runs, and the bus they talk to, belong to user nobody, who owns the files.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$work"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  if ! "${as_user[@]}" test -x "$binary"; then
    echo "SKIP: the program cannot be started as user nobody from this build folder"; exit 0
  fi
fi
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
[ ${#as_user[@]} -eq 0 ] || chown 65534:65534 "$XDG_RUNTIME_DIR"

export HOZAMO_BINARY="$binary" WORK="$work"
"${as_user[@]}" dbus-run-session -- bash -c '
  dbus-monitor --session "type=method_call,interface=org.freedesktop.Notifications" >"$WORK/monitor.log" 2>/dev/null &
  monitor=$!
  # The monitor is listening once the bus has taken its name back.
  for _ in $(seq 100); do grep -q NameLost "$WORK/monitor.log" 2>/dev/null && break; sleep 0.05; done
  status=0
  "$HOZAMO_BINARY" --run Clean >/dev/null 2>&1 || status=$?
  echo "clean=$status" >"$WORK/status"
  status=0
  "$HOZAMO_BINARY" --run 壊れた先 >/dev/null 2>&1 || status=$?
  echo "broken=$status" >>"$WORK/status"
  status=0
  "$HOZAMO_BINARY" --run Partial >/dev/null 2>&1 || status=$?
  echo "partial=$status" >>"$WORK/status"
  # A reply has come before the program ended, so the monitor has seen the calls; give it a moment to print.
  for _ in $(seq 40); do [ "$(grep -c "int32 -1" "$WORK/monitor.log")" -ge 2 ] && break; sleep 0.05; done
  kill $monitor
'
cat "$work/status"
grep -qx "clean=0" "$work/status" || { echo "the clean run failed"; exit 1; }
grep -qx "broken=2" "$work/status" || { echo "the broken run did not end with status 2"; exit 1; }
grep -qx "partial=1" "$work/status" || { echo "the partial run did not end with status 1"; exit 1; }
calls="$(grep -c "member=Notify" "$work/monitor.log" || true)"
if [ "$calls" != 2 ]; then
  echo "expected two Notify calls, saw $calls:"; cat "$work/monitor.log"; exit 1
fi
grep -q "「壊れた先」のバックアップが完了しませんでした" "$work/monitor.log" ||
  { echo "the error's notice does not name the profile:"; cat "$work/monitor.log"; exit 1; }
grep -q "「Partial」で 1 ファイルの更新に失敗しました" "$work/monitor.log" ||
  { echo "the failed file's notice lacks the profile or the count:"; cat "$work/monitor.log"; exit 1; }
grep -q "「Clean」" "$work/monitor.log" && { echo "the clean run was notified:"; cat "$work/monitor.log"; exit 1; }

# No session bus at all: the failed run ends at once with its own status, nothing started in its place.
start=$(date +%s%N)
status=0
"${as_user[@]}" "$binary" --run 壊れた先 >/dev/null 2>&1 || status=$?
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$status" = 2 ] || { echo "without a bus the run ended with $status"; exit 1; }
[ "$elapsed" -lt 10000 ] || { echo "without a bus the run took $elapsed ms"; exit 1; }
echo "PASS"
