#!/usr/bin/env bash
# Runs the real program under Xvfb with the openbox window manager and checks, from outside, how its windows
# sit on a desktop: stacking, frames and placement, small and high-DPI screens, the tool bar's overflow, the
# status text, the profile list's selection, a cancel in the middle of one large file.
#
#   desktop_windows.sh HOZAMO_BINARY [SCENE...]
#
# Exit status 77 (skipped) only where no X server can be started. Screenshots of every scene go to
# $HOZAMO_DESKTOP_SHOTS (default: desktop-shots/ in the current folder).
set -euo pipefail

program="$(realpath "$1")"
shift
self="$(realpath "$0")"
scenes=("$@")
[ ${#scenes[@]} -gt 0 ] || scenes=(stacking status selection messagelist toolbar highdpi oneinstance names keyboard largefile)

# --- inside the X server ------------------------------------------------------------------------------------

if [ "${HOZAMO_DESKTOP_INSIDE:-}" = 1 ]; then
  scene="${scenes[0]}"
  work="$HOZAMO_DESKTOP_WORK"
  shots="$HOZAMO_DESKTOP_SHOTS"
  scale="${QT_SCALE_FACTOR:-1}"
  pid=""
  wm=""

  log() { echo "[$scene] $*"; }
  shot() { timeout 20 import -window root "$shots/$1.png" 2>/dev/null || true; }
  fail() {
    echo "FAIL [$scene]: $*" >&2
    shot "failed-$scene"
    for f in program openbox; do
      [ -s "$work/$f.log" ] && grep -v XDG_RUNTIME "$work/$f.log" | sed "s/^/  $f: /" >&2
    done
    exit 1
  }
  cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; fi
  }
  trap cleanup EXIT
  trap 'fail "line $LINENO: $BASH_COMMAND failed"' ERR

  # Polls until the command succeeds; false after the given number of seconds.
  wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
      [ $SECONDS -lt "$deadline" ] || return 1
      sleep 0.1
    done
  }
  exited() {
    local state
    state="$(ps -o stat= -p "$1" 2>/dev/null || true)"
    [ -z "$state" ] || [[ $state == Z* ]]
  }
  # The first visible window of the program whose title matches; waits for it.
  window_of() {
    timeout "${2:-30}" xdotool search --all --sync --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -1
  }
  visible_window() {
    [ -n "$(xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -1)" ]
  }
  # "x y width height" of the window itself (client area) and of its frame, in screen pixels.
  client_rect() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
      /^  Width:/{w=$NF} /^  Height:/{h=$NF} END{print x, y, w, h}'
  }
  framed() { xprop -id "$1" _NET_FRAME_EXTENTS | grep -q =; }
  frame_rect() {
    local x y w h l r t b extents
    wait_until 20 framed "$1" || fail "window $1 was not framed"
    read -r x y w h <<<"$(client_rect "$1")"
    extents="$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')"
    IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
  }
  # The frame once it has stopped moving: the program may put a window right once its frame is known.
  settled_frame_rect() {
    local a b deadline=$((SECONDS + 10))
    a="$(frame_rect "$1")"
    while :; do
      sleep 0.3
      b="$(frame_rect "$1")"
      [ "$a" = "$b" ] || [ $SECONDS -ge $deadline ] && { echo "$b"; return 0; }
      a="$b"
    done
  }
  screen_size() { xwininfo -root | awk '/^  Width:/{w=$NF} /^  Height:/{h=$NF} END{print w, h}'; }
  on_screen() { # frame rectangle within the screen
    local x y w h sw sh
    read -r x y w h <<<"$1"
    read -r sw sh <<<"$(screen_size)"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$sw" ] && [ $((y + h)) -le "$sh" ]
  }
  # Clicks at a point given in the window's client coordinates, in device-independent pixels.
  click_in() {
    local x y w h
    read -r x y w h <<<"$(client_rect "$1")"
    xdotool mousemove --sync "$((x + $2 * scale))" "$((y + $3 * scale))" click "${4:-1}"
  }
  point_in() {
    local x y w h
    read -r x y w h <<<"$(client_rect "$1")"
    xdotool mousemove --sync "$((x + $2 * scale))" "$((y + $3 * scale))"
  }
  # A checksum of a part of the screen: x y width height in screen pixels.
  region_sum() { timeout 20 import -window root -crop "$3x$4+$1+$2" +repage png:- 2>/dev/null | md5sum | cut -c1-32; }
  # The checksum once two grabs in a row agree (the window has finished painting).
  settled_sum() {
    local a b deadline=$((SECONDS + 10))
    a="$(region_sum "$@")"
    while :; do
      sleep 0.2
      b="$(region_sum "$@")"
      [ "$a" = "$b" ] && { echo "$a"; return 0; }
      [ $SECONDS -lt $deadline ] || { echo "$b"; return 0; }
      a="$b"
    done
  }
  stacked_above() { # $1 above $2 in the window manager's stacking order
    local order
    order="$(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# //p' | tr -d ' ' | tr ',' '\n')"
    local i=0 a=-1 b=-1 id
    for id in $order; do
      [ $((id)) -eq "$1" ] && a=$i
      [ $((id)) -eq "$2" ] && b=$i
      i=$((i + 1))
    done
    [ "$a" -ge 0 ] && [ "$b" -ge 0 ] && [ "$a" -gt "$b" ]
  }
  active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

  settings_dir="$work/config/Mirudo/$(basename "$program")"
  ini="$settings_dir/$(basename "$program").ini"
  # Settings with the given profiles ("name|source|target" ...) and LAST_INDEX; extra lines follow.
  write_settings() {
    local last_index="$1" extra="$2"
    shift 2
    mkdir -p "$settings_dir"
    {
      echo "[File_Action]"
      echo "MAX=$#"
      local i=1 name source target
      for spec in "$@"; do
        IFS='|' read -r name source target <<<"$spec"
        mkdir -p "$target" # a run never makes a missing target root
        printf 'ID_%02d=FROM_DIR=%s>TO_DIR=%s\nNAME_%02d=%s\n' "$i" "$source" "$target" "$i" "$name"
        i=$((i + 1))
      done
      echo "[fmFileSave]"
      echo "LAST_INDEX=$last_index"
      printf '%b' "$extra"
    } >"$ini"
  }
  start_program() {
    : >"$work/program.log"
    XDG_CONFIG_HOME="$work/config" "$program" >>"$work/program.log" 2>&1 &
    pid=$!
    main="$(window_of '^Hozamo')"
    [ -n "$main" ] || fail "the main window did not appear"
    # Painted and framed before anything is clicked.
    wait_until 20 framed "$main" || fail "the main window was not framed"
    xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
  }
  stop_program() {
    # "閉じる" of the tool bar, as a user ends the program; the window stores its settings.
    press_button Close_Btn
    wait_until 30 exited "$pid" || fail "the program did not end after 閉じる"
    wait "$pid" || true
    pid=""
  }
  kill_program() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
  }
  run_finished() { visible_window 'ファイルを更新>|更新したファイルはありません'; }

  # The tool bar's buttons in their order, with their designed widths, one pixel apart; the bar's first row
  # is centred 45 pixels below the top of the main window's client area, and further rows, shown by the
  # overflow "»" at the bar's right end, follow every 35 pixels.
  toolbar=(sb_onpremis:120 sb_All:120 sb_group:120 Save_Btn:380 pnl_Copy_Mode:8 sb_Menu:40 sb_Info:32 sb_Err:32
    sb_S3Conect:32 sb_New:32 Close_Btn:76)
  toolbar_y=45
  # "x y" of a button on a bar as wide as the main window's client area, in device-independent pixels.
  button_place() {
    local width=$1 name=$2 room x=0 row=0 item w
    room=$((width >= 1002 ? width : width - 14))
    for item in "${toolbar[@]}"; do
      w=${item#*:}
      if [ $((x + w)) -gt "$room" ] && [ $x -gt 0 ]; then
        row=$((row + 1))
        x=0
      fi
      if [ "${item%:*}" = "$name" ]; then
        echo "$((x + w / 2)) $((toolbar_y + row * 35))"
        return
      fi
      x=$((x + w + 1))
    done
  }
  # Clicks a tool bar button; one that does not fit is reached through the overflow.
  press_button() {
    local x y w h bx by
    # Raised first: another window of the program may cover the bar.
    xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    read -r x y w h <<<"$(client_rect "$main")"
    read -r bx by <<<"$(button_place $((w / scale)) "$1")"
    if [ "$by" -gt "$toolbar_y" ]; then
      click_in "$main" $((w / scale - 7)) "$toolbar_y"
      settled_sum "$x" $((y + (toolbar_y + 18) * scale)) "$w" $((34 * scale)) >/dev/null
      shot "overflow-$scene-$1"
    fi
    click_in "$main" "$bx" "$by"
  }

  wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
  # A window manager that fails to come up on a busy machine is started once more.
  for attempt in 1 2; do
    openbox >>"$work/openbox.log" 2>&1 &
    wm=$!
    wait_until 30 wm_running && break
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
    wm=""
  done
  [ -n "$wm" ] || fail "openbox did not start"

  small="$HOZAMO_DESKTOP_DATA/small"
  big="$HOZAMO_DESKTOP_DATA/big"

  case "$scene" in
  stacking)
    # 1. The progress dialog stays above the main window when the main window is clicked during a run.
    write_settings 0 "" "大量のファイル|$big/src|$work/out/big" "小さい|$small/src|$work/out/small"
    start_program
    press_button Save_Btn
    dialog="$(window_of 'big/src' 60)"
    [ -n "$dialog" ] || fail "the progress dialog did not appear"
    read -r mx my mw mh <<<"$(client_rect "$main")"
    # Beside the dialog, on the list.
    click_in "$main" $((mw / scale - 150)) $((mh / scale - 60))
    wait_until 10 active_is "$main" || fail "the click did not reach the main window"
    visible_window 'big/src' || fail "the run ended before the check; it needs more files"
    shot stacking
    stacked_above "$dialog" "$main" || fail "the main window was raised over the progress dialog"
    transient="$(xprop -id "$dialog" WM_TRANSIENT_FOR)"
    [[ $transient == *"$(printf '0x%x' "$main")"* ]] || fail "the progress dialog is not transient for the main window: $transient"
    log "progress dialog $(frame_rect "$dialog") stays above the main window $(frame_rect "$main")"
    # "中止" ends the run; the button sits in the middle of the dialog's bottom row.
    read -r dx dy dw dh <<<"$(client_rect "$dialog")"
    xdotool mousemove --sync $((dx + dw / 2)) $((dy + dh - 22 * scale)) click 1
    wait_until 20 bash -c "! xdotool search --all --onlyvisible --pid $pid --name big/src | grep -q ." ||
      fail "中止 did not close the progress dialog"
    ;;

  status)
    # 4. After a run started from Save_Btn the status panel shows the result while the pointer rests there.
    write_settings 0 "" "小さい|$small/src|$work/out/status"
    start_program
    read -r mx my mw mh <<<"$(client_rect "$main")"
    status_area() { echo "$((mx + 150 * scale)) $((my + mh - 20 * scale)) $((500 * scale)) $((18 * scale))"; }
    before="$(settled_sum $(status_area))"
    press_button Save_Btn
    wait_until 60 run_finished || fail "the run did not finish"
    resting="$(settled_sum $(status_area))"
    shot status
    point_in "$main" 300 200
    away="$(settled_sum $(status_area))"
    [ "$resting" != "$before" ] || fail "the status text did not change after the run"
    [ "$resting" = "$away" ] || fail "the status text is covered while the pointer rests on Save_Btn"
    stop_program
    log "status text shown while the pointer rests on Save_Btn"
    ;;

  selection)
    # 5. A click below the last item keeps the selected profile, and LAST_INDEX with it.
    write_settings 1 "" "一番目|$small/src|$work/out/a" "二番目|$small/src|$work/out/b" "三番目|$small/src|$work/out/c"
    start_program
    read -r mx my mw mh <<<"$(client_rect "$main")"
    click_in "$main" 200 $((mh / scale - 80))
    click_in "$main" 200 $((mh / scale - 120)) 3
    xdotool key --clearmodifiers Escape
    shot selection
    stop_program
    index="$(sed -n 's/^LAST_INDEX=//Ip' "$ini" | tr -d '\r')"
    [ "$index" = 1 ] || fail "LAST_INDEX is '$index' after a click below the last item, not 1"
    log "selection and LAST_INDEX kept"
    ;;

  messagelist)
    # 2. The message list's frame is on the screen at first use, and the same outer rectangle comes back.
    write_settings 0 "" "小さい|$small/src|$work/out/list"
    first=""
    for start in 1 2 3; do
      date +%s%N >"$small/src/changed.txt"
      start_program
      press_button Save_Btn
      wait_until 60 run_finished || fail "run $start did not finish"
      press_button sb_Info
      list="$(window_of '^更新済みファイル一覧$')"
      [ -n "$list" ] || fail "the message list did not open (start $start)"
      rect="$(settled_frame_rect "$list")"
      [ "$start" = 1 ] && shot messagelist
      on_screen "$rect" || fail "the message list's frame $rect is not on the screen (start $start)"
      if [ -z "$first" ]; then
        first="$rect"
      else
        [ "$rect" = "$first" ] || fail "start $start: the message list is at $rect, not at $first as before"
      fi
      log "start $start: message list frame $rect"
      if [ "$start" = 2 ]; then
        # Closed before the program ends: its place is stored all the same.
        click_in "$list" 50 $(($(client_rect "$list" | cut -d' ' -f4) / scale - 20))
        wait_until 20 bash -c "! xdotool search --all --onlyvisible --pid $pid --name '^更新済みファイル一覧$' | grep -q ." ||
          fail "閉じる did not close the message list"
      fi
      stop_program
      saved="$(sed -n 's/^ErrListDlg=//Ip' "$ini" | tr -d '\r' | tr ',' ' ')"
      [ "$saved" = "$first" ] || fail "the stored place '$saved' is not the frame '$first'"
    done
    ;;

  toolbar)
    # 3. On a small screen every tool bar button is reachable: "閉じる" and, on a narrower window, sb_Info and
    # sb_Err through the overflow "»", which opens further rows of the bar.
    write_settings 0 "" "小さい|$small/src|$work/out/toolbar"
    start_program
    read -r mx my mw mh <<<"$(client_rect "$main")"
    [ $((mw / scale)) -lt 1002 ] || fail "the main window is $mw pixels wide: the bar does not overflow"
    press_button Save_Btn
    wait_until 60 run_finished || fail "the run did not finish"
    # Narrower still: the run buttons and the result lists' buttons move to a second row.
    xdotool windowsize --sync "$main" $((700 * scale)) $((500 * scale))
    wait_until 20 bash -c "xwininfo -id $main | grep -q 'Width: $((700 * scale))'" || fail "the window was not resized"
    press_button sb_Info
    list="$(window_of '^更新済みファイル一覧$')"
    [ -n "$list" ] || fail "sb_Info in the overflow did not open the message list"
    log "sb_Info reached through the overflow at $((700 * scale)) pixels"
    xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    # sb_Err (disabled: nothing failed) is shown in the open overflow: its place differs from bare bar.
    read -r bx by <<<"$(button_place 700 sb_Err)"
    [ "$by" -gt "$toolbar_y" ] || fail "sb_Err was expected in the overflow"
    read -r mx my mw mh <<<"$(client_rect "$main")"
    click_in "$main" $((mw / scale - 7)) "$toolbar_y"
    glyph="$(settled_sum $((mx + (bx - 16) * scale)) $((my + (by - 16) * scale)) $((32 * scale)) $((32 * scale)))"
    bare="$(settled_sum $((mx + 650 * scale)) $((my + (by - 16) * scale)) $((32 * scale)) $((32 * scale)))"
    shot toolbar-overflow-open
    [ "$glyph" != "$bare" ] || fail "sb_Err is not shown in the overflow"
    click_in "$main" $((mw / scale - 7)) "$toolbar_y"
    stop_program
    log "閉じる reached through the overflow"
    ;;

  highdpi)
    # 3. At 200 % the whole progress dialog, "中止" included, is on the screen, also from a large saved place.
    for saved in "" "ProcessDlg=300,300,633,528\n"; do
      write_settings 0 "[LAST_Position]\n$saved" "大量のファイル|$big/src|$work/out/dpi"
      start_program
      press_button Save_Btn
      dialog="$(window_of 'big/src' 60)"
      [ -n "$dialog" ] || fail "the progress dialog did not appear"
      rect="$(settled_frame_rect "$dialog")"
      shot "highdpi${saved:+-saved}"
      on_screen "$rect" || fail "the progress dialog's frame $rect is not on the screen"
      read -r dx dy dw dh <<<"$(client_rect "$dialog")"
      xdotool mousemove --sync $((dx + dw / 2)) $((dy + dh - 22 * scale)) click 1
      wait_until 20 bash -c "! xdotool search --all --onlyvisible --pid $pid --name big/src | grep -q ." ||
        fail "中止 did not close the progress dialog"
      log "progress dialog frame $rect on a $(screen_size | tr ' ' x) screen"
      kill_program
    done
    ;;
  names)
    # A profile name with a right-to-left override, and copied files with one and with a line break in their
    # names: every list, caption and status text shows them escaped, on one line, in their own order.
    rlo=$'\u202e'
    mkdir -p "$work/names"
    echo a >"$work/names/請求書${rlo}fdp.exe"
    echo b >"$work/names/改行"$'\n'"あり.txt"
    write_settings 0 "" "見積${rlo}txt.exe|$work/names|$work/out/names" "ありません|$small/src|$work/out/plain"
    start_program
    settled_sum 0 0 200 200 >/dev/null
    shot names-list
    press_button Save_Btn
    wait_until 60 run_finished || fail "the run did not finish"
    caption="$(xdotool getwindowname "$main")"
    [[ $caption == *"見積\\u202etxt.exe"* ]] || fail "the caption does not show the name escaped: $caption"
    [[ $caption != *"$rlo"* ]] || fail "the caption holds the override itself: $caption"
    press_button sb_Info
    list="$(window_of '^更新済みファイル一覧$')"
    [ -n "$list" ] || fail "the message list did not open"
    settled_frame_rect "$list" >/dev/null
    shot names-messagelist
    stop_program
    log "caption: $caption"
    ;;

  keyboard)
    # A first start explains the empty list and offers the new-profile choice under its title; the keyboard
    # alone then makes a profile in the wizard: the focus starts in the first field, Return is "次へ >" and then
    # "完了", Esc is "キャンセル".
    mkdir -p "$work/kb/src" "$work/kb/dst"
    echo a >"$work/kb/src/a.txt"
    start_program
    settled_sum 0 0 400 300 >/dev/null
    shot first-start
    xdotool key --clearmodifiers Return
    wizard="$(window_of '^バックアップウイザード$')"
    [ -n "$wizard" ] || fail "the wizard did not open from the keyboard"
    wait_until 10 active_is "$wizard" || fail "the wizard is not the active window"
    settled_frame_rect "$wizard" >/dev/null
    shot wizard-focus
    xdotool type --delay 20 "$work/kb/src"
    xdotool key --clearmodifiers Return
    sleep 0.5
    xdotool type --delay 20 "$work/kb/dst"
    xdotool key --clearmodifiers Return
    sleep 0.5
    xdotool type --delay 20 "kbprofile"
    xdotool key --clearmodifiers Return
    sleep 0.5
    shot wizard-complete
    xdotool key --clearmodifiers Return
    wait_until 20 bash -c "! xdotool search --all --onlyvisible --pid $pid --name '^バックアップウイザード$' | grep -q ." ||
      fail "Return did not complete the wizard"
    grep -q "^NAME_01=kbprofile" "$ini" || fail "the profile was not stored: $(cat "$ini")"
    grep -q "^ID_01=FROM_DIR=$work/kb/src>TO_DIR=$work/kb/dst" "$ini" || fail "the stored profile is wrong: $(cat "$ini")"
    # Esc closes the wizard and stores nothing.
    read -r mx my mw mh <<<"$(client_rect "$main")"
    click_in "$main" 300 $((mh / scale - 120)) 3
    sleep 0.5
    xdotool key --clearmodifiers Down Right Return
    wizard="$(window_of '^バックアップウイザード$')"
    [ -n "$wizard" ] || fail "the wizard did not open from the list's menu"
    wait_until 10 active_is "$wizard" || fail "the wizard is not the active window"
    xdotool type --delay 20 "ignored"
    xdotool key --clearmodifiers Escape
    wait_until 20 bash -c "! xdotool search --all --onlyvisible --pid $pid --name '^バックアップウイザード$' | grep -q ." ||
      fail "Esc did not close the wizard"
    [ "$(grep -c '^NAME_' "$ini")" = 1 ] || fail "Esc stored a profile: $(cat "$ini")"
    stop_program
    log "a profile made with the keyboard alone; Esc cancels"
    ;;

  oneinstance)
    # A second start brings the open window back to the front and ends; a command-line run is not affected.
    write_settings 0 "" "小さい|$small/src|$work/out/one"
    start_program
    xdotool windowminimize --sync "$main" >/dev/null 2>&1 || true
    wait_until 10 bash -c "! xdotool search --all --onlyvisible --pid $pid --name '^Hozamo' | grep -q ." ||
      fail "the main window could not be minimised"
    started=$SECONDS
    XDG_CONFIG_HOME="$work/config" timeout 30 "$program" >>"$work/program.log" 2>&1 ||
      fail "the second start ended with status $?"
    log "the second start ended after $((SECONDS - started)) s"
    wait_until 10 visible_window '^Hozamo' || fail "the first window did not come back"
    wait_until 10 active_is "$main" || fail "the first window is not the active one"
    shot oneinstance
    count="$(xdotool search --all --onlyvisible --name '^Hozamo' 2>/dev/null | wc -l)"
    [ "$count" = 1 ] || fail "$count main windows are open"
    listed="$(XDG_CONFIG_HOME="$work/config" timeout 30 "$program" --list 2>&1)" ||
      fail "a command-line run next to the window failed: $listed"
    [[ $listed == *小さい* ]] || fail "the command line did not list the profile: $listed"
    # With the wizard open, the wizard is the window that comes to the front.
    read -r mx my mw mh <<<"$(client_rect "$main")"
    click_in "$main" 300 $((mh / scale - 120)) 3
    sleep 0.5
    xdotool key --clearmodifiers Down Right Return
    wizard="$(window_of '^バックアップウイザード$')"
    [ -n "$wizard" ] || fail "the wizard did not open"
    xdotool windowminimize --sync "$wizard" >/dev/null 2>&1 || true
    xdotool windowminimize --sync "$main" >/dev/null 2>&1 || true
    wait_until 10 bash -c "! xdotool search --all --onlyvisible --pid $pid --name '^バックアップウイザード$' | grep -q ." ||
      fail "the wizard could not be minimised"
    XDG_CONFIG_HOME="$work/config" timeout 30 "$program" >>"$work/program.log" 2>&1 ||
      fail "the second start ended with status $? while the wizard was open"
    wait_until 10 visible_window '^バックアップウイザード$' || fail "the wizard did not come back"
    wait_until 10 active_is "$wizard" || fail "the wizard is not the active window"
    shot oneinstance-wizard
    xdotool key --clearmodifiers Escape
    wait_until 20 bash -c "! xdotool search --all --onlyvisible --pid $pid --name '^バックアップウイザード$' | grep -q ." ||
      fail "Esc did not close the wizard"
    stop_program
    # Once the window is closed a start opens a window again.
    start_program
    stop_program
    log "one window, raised by a second start; the command line runs beside it"
    ;;

  cloudpicture)
    # A picture opened from the cloud wizard, which is modal, opens above the wizard and takes the user's input.
    demo="${HOZAMO_CLOUD_DEMO:?the cloud demo program is needed}"
    [ -s "${HOZAMO_S3_STATE:-}/port" ] || fail "no S3 test server (HOZAMO_S3_STATE)"
    bucket="picture-$$-$RANDOM"
    for base in "$(basename "$program")" "$(basename "$demo")"; do
      mkdir -p "$work/config/Mirudo/$base"
      printf '[connection]\nEndpoint=127.0.0.1:%s\nProtocol=http\nPathStyle=1\n' "$(cat "$HOZAMO_S3_STATE/port")" \
        >"$work/config/Mirudo/$base/amazon_Security.ini"
    done
    printf 'S3RVER\nS3RVER\nOwner2026key\n' | XDG_CONFIG_HOME="$work/config" "$program" --set-credentials >/dev/null
    cp "$settings_dir/amazon_Security.ini" "$work/config/Mirudo/$(basename "$demo")/"
    XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen "$demo" seed "$bucket" || fail "the bucket was not seeded"
    : >"$work/program.log"
    XDG_CONFIG_HOME="$work/config" "$demo" wizard-picture "$bucket" >>"$work/program.log" 2>&1 &
    pid=$!
    wizard="$(window_of '^バックアップウイザード-AWS$' 60)"
    [ -n "$wizard" ] || fail "the cloud wizard did not appear"
    picture="$(window_of '^fmPicture$' 60)"
    [ -n "$picture" ] || fail "the picture window did not appear"
    settled_frame_rect "$picture" >/dev/null
    shot cloudpicture
    stacked_above "$picture" "$wizard" || fail "the picture window opened under the modal wizard"
    # Not blocked by the wizard's modality: the window manager's close reaches it, and the wizard stays.
    xdotool windowactivate --sync "$picture" >/dev/null 2>&1 || true
    wait_until 10 active_is "$picture" || fail "the picture window could not be activated"
    xdotool key --clearmodifiers alt+F4
    wait_until 10 bash -c "! xdotool search --all --onlyvisible --pid $pid --name '^fmPicture$' | grep -q ." ||
      fail "the picture window did not close: the modal wizard blocks it"
    visible_window '^バックアップウイザード-AWS$' || fail "the wizard closed with the picture"
    log "the picture window opened above the modal wizard and closed on its own"
    kill_program
    ;;
  clouddownload)
    # Closing the main window while the bucket viewer downloads asks first; "はい" stops the download, leaves no
    # file behind and ends the program.
    node "$(dirname "$self")/../cloud/flaky-server.js" slowBucket >"$work/server.log" 2>&1 &
    server=$!
    wait_until 20 grep -qs '^port ' "$work/server.log" || fail "the slow S3 server did not start"
    port="$(sed -n 's/^port //p' "$work/server.log")"
    mkdir -p "$settings_dir" "$work/out"
    # Keys in the raw scrambled form ("S3RVER" with the owner key "!!!!!!!!!!"); this server takes any keys.
    printf '[connection]\nEndpoint=127.0.0.1:%s\nProtocol=http\nPathStyle=1\n[keys]\nAccessKey=T4SWFS\nSecretAccessKey=T4SWFS\nSecretOnerKey=!!!!!!!!!!\n' \
      "$port" >"$settings_dir/amazon_Security.ini"
    printf '[File_Action]\nMAX=1\nID_01=FROM_DIR=%s>BUCKET=bucket\nNAME_01=クラウド\n[fmFileSave]\nLAST_INDEX=0\n' \
      "$small/src" >"$ini"
    start_program
    # The profile's first row, double-clicked: the viewer lists the bucket, big.bin first.
    read -r mx my mw mh <<<"$(client_rect "$main")"
    xdotool mousemove --sync $((mx + 100 * scale)) $((my + 75 * scale)) click --repeat 2 --delay 120 1
    viewer="$(window_of '^パケットデータ$')"
    [ -n "$viewer" ] || { kill "$server"; fail "the bucket viewer did not open"; }
    sleep 1
    read -r vx vy vw vh <<<"$(client_rect "$viewer")"
    # The profile has no folder: "フォルダー名で名寄せ" off lists every object.
    xdotool mousemove --sync $((vx + 354 * scale)) $((vy + 47 * scale)) click 1
    sleep 1
    shot clouddownload-viewer
    xdotool mousemove --sync $((vx + 60 * scale)) $((vy + 104 * scale)) click --repeat 2 --delay 120 1
    question="$(window_of 'Hozamo' 20)"
    [ -n "$question" ] || { kill "$server"; fail "the download question did not appear"; }
    xdotool key --clearmodifiers Return
    sleep 1
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$work/out/big.bin"
    xdotool key --clearmodifiers Return
    progress="$(window_of '^ダウンロード$' 20)"
    [ -n "$progress" ] || { kill "$server"; fail "the download did not start"; }
    shot clouddownload
    press_button Close_Btn
    sleep 1
    shot clouddownload-question
    xdotool key --clearmodifiers Return
    wait_until 30 exited "$pid" || { kill "$server"; fail "the program did not end after the download was stopped"; }
    wait "$pid" || true
    pid=""
    kill "$server"
    [ -z "$(ls -A "$work/out")" ] || fail "the stopped download left files: $(ls -A "$work/out")"
    log "closing during a download asked, stopped it and ended the program"
    ;;
  largefile)
    # A directory run that copies one large file keeps its windows alive: the progress dialog repaints while
    # the file is copied, and "中止" pressed in the middle of that copy ends the run at once, leaving neither the
    # file nor its partial copy in the target. A machine that copies the file before all this is looked at gets
    # a file twice as large.
    partial_size() {
      local f
      f="$(find "$work/out/large" -maxdepth 1 -name '.large.bin.hozamo-*' -print -quit 2>/dev/null)"
      [ -n "$f" ] && stat -c %s "$f" 2>/dev/null || echo 0
    }
    grown_to() { [ "$(partial_size)" -ge "$1" ]; }
    copied_whole() { [ -e "$work/out/large/large.bin" ]; }
    copy_started() { grown_to $((16 << 20)) || copied_whole; }
    mib=1024
    for attempt in 1 2 3; do
      full=$((mib << 20))
      rm -rf "$work/out/large" "$work/large"
      mkdir -p "$work/large/src"
      # Written zeros, not a sparse file: the copy has to read and write every byte.
      dd if=/dev/zero of="$work/large/src/large.bin" bs=1M count=$mib status=none
      write_settings 0 "" "大きなファイル|$work/large/src|$work/out/large"
      start_program
      press_button Save_Btn
      dialog="$(window_of 'large/src' 60 || true)"
      [ -n "$dialog" ] || copied_whole || fail "the progress dialog did not appear"
      wait_until 60 copy_started || fail "the copy of the large file did not start"
      repainted=""
      if [ -n "$dialog" ] && ! copied_whole; then
        read -r dx dy dw dh <<<"$(client_rect "$dialog")"
        # The clip above "中止" moves on a timer: it changes on the screen only while the program handles its
        # events and paints its windows.
        clip_area="$dx $((dy + dh - 105 * scale)) $dw $((60 * scale))"
        first="$(region_sum $clip_area)"
        for _ in 1 2 3 4 5 6 7 8; do
          [ "$(region_sum $clip_area)" != "$first" ] && { repainted=1; break; }
          sleep 0.1
        done
      fi
      at="$(partial_size)"
      # Half the file still to go: the click lands in the middle of the copy.
      if [ "$at" -gt 0 ] && [ "$at" -lt $((full / 2)) ] && ! copied_whole; then
        break
      fi
      [ $attempt -lt 3 ] || fail "even $mib MiB were copied before 中止 could be pressed"
      log "$mib MiB were copied too quickly; again with $((mib * 2)) MiB"
      kill_program
      mib=$((mib * 2))
    done
    [ -n "$repainted" ] || fail "the progress dialog was not repainted while the file was copied"
    started=$(date +%s%N)
    xdotool mousemove --sync $((dx + dw / 2)) $((dy + dh - 22 * scale)) click 1
    wait_until 20 bash -c "! xdotool search --all --onlyvisible --pid $pid --name large/src | grep -q ." ||
      fail "中止 did not close the progress dialog"
    answered=$((($(date +%s%N) - started) / 1000000))
    # The run has ended once its temporary file is gone and the main window's caption gives the result.
    no_partial() { [ -z "$(ls -A "$work/out/large")" ]; }
    wait_until 20 no_partial || fail "the cancelled copy left files: $(ls -A "$work/out/large")"
    wait_until 20 run_finished || fail "the main window did not show the end of the run"
    stopped=$((($(date +%s%N) - started) / 1000000))
    shot largefile-cancelled
    # Generous bounds: the point is that the click is served during the copy, not after it (bench/ measures).
    [ "$answered" -lt 5000 ] || fail "中止 took $answered ms to close the progress dialog"
    [ "$stopped" -lt 10000 ] || fail "the run took $stopped ms to end after 中止"
    # The main window is still served: 閉じる ends the program.
    stop_program
    rm -rf "$work/large"
    log "中止 pressed with $((at >> 20)) of $mib MiB copied: dialog closed after $answered ms, run ended after $stopped ms"
    ;;

  bucketswitch)
    # A second cloud profile double-clicked while the viewer still lists the first one's bucket: the viewer
    # ends with the second bucket alone, labelled with it, and a double-click on a row asks that bucket.
    node "$(dirname "$self")/../cloud/flaky-server.js" slowBucket >"$work/server.log" 2>&1 &
    server=$!
    stop_server() { kill "$server" 2>/dev/null || true; }
    wait_until 20 grep -qs '^port ' "$work/server.log" || { stop_server; fail "the slow S3 server did not start"; }
    port="$(sed -n 's/^port //p' "$work/server.log")"
    mkdir -p "$settings_dir"
    printf '[connection]\nEndpoint=127.0.0.1:%s\nProtocol=http\nPathStyle=1\n[keys]\nAccessKey=T4SWFS\nSecretAccessKey=T4SWFS\nSecretOnerKey=!!!!!!!!!!\n' \
      "$port" >"$settings_dir/amazon_Security.ini"
    printf '[File_Action]\nMAX=2\nID_01=FROM_DIR=%s>BUCKET=folder-late>BT_DIR=d\nNAME_01=遅いバケット\nID_02=FROM_DIR=%s>BUCKET=folder-second>BT_DIR=d\nNAME_02=二つ目\n[fmFileSave]\nLAST_INDEX=0\n' \
      "$small/src" "$small/src" >"$ini"
    start_program
    read -r mx my mw mh <<<"$(client_rect "$main")"
    # The profile list's rows, 20 pixels apart.
    row_y() { echo $((my + (75 + ($1 - 1) * 20) * scale)); }
    xdotool mousemove --sync $((mx + 100 * scale)) "$(row_y 1)" click --repeat 2 --delay 120 1
    viewer="$(window_of '^パケットデータ$')"
    [ -n "$viewer" ] || { stop_server; fail "the bucket viewer did not open"; }
    wait_until 10 grep -q 'GET /folder-late' "$work/server.log" || { stop_server; fail "the first bucket was not listed"; }
    # Off the profile list, so that the second profile can be double-clicked.
    xdotool windowmove --sync "$viewer" $((mx + 500 * scale)) $((my + 150 * scale)) >/dev/null 2>&1 || true
    settled_frame_rect "$viewer" >/dev/null
    shot bucketswitch-first
    xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    xdotool mousemove --sync $((mx + 100 * scale)) "$(row_y 2)" click --repeat 2 --delay 120 1
    wait_until 10 grep -q 'GET /folder-second' "$work/server.log" ||
      { stop_server; fail "the second profile's bucket was not listed"; }
    grep -q '^answered folder-late' "$work/server.log" && { stop_server; fail "the first listing ended too early"; }
    # The first bucket's answer arrives after the second listing: it must not reach the list.
    wait_until 15 grep -q '^answered folder-late' "$work/server.log" || { stop_server; fail "the first listing was not answered"; }
    read -r vx vy vw vh <<<"$(client_rect "$viewer")"
    list_area="$vx $((vy + 80 * scale)) $vw $((vh - 120 * scale))"
    label_area="$vx $vy $vw $((30 * scale))"
    sleep 1
    shown="$(settled_sum $list_area)"
    label="$(settled_sum $label_area)"
    shot bucketswitch
    # The same viewer listing the second bucket alone, twice over "フォルダー名で名寄せ" to come back to it.
    xdotool mousemove --sync $((vx + 354 * scale)) $((vy + 47 * scale)) click 1
    sleep 1
    xdotool mousemove --sync $((vx + 354 * scale)) $((vy + 47 * scale)) click 1
    xdotool mousemove --sync $((vx + vw - 5)) $((vy + vh - 5))
    sleep 1
    alone="$(settled_sum $list_area)"
    shot bucketswitch-alone
    [ "$(grep -c 'GET /folder-second' "$work/server.log")" -ge 3 ] || { stop_server; fail "the viewer did not list again"; }
    [ "$shown" = "$alone" ] || { stop_server; fail "the list holds more than the second bucket"; }
    [ "$label" = "$(settled_sum $label_area)" ] || { stop_server; fail "the label is not the second bucket's"; }
    # A double-click on the first row asks the second bucket for it.
    xdotool mousemove --sync $((vx + 60 * scale)) $((vy + 104 * scale)) click --repeat 2 --delay 120 1
    wait_until 10 grep -q 'HEAD /folder-second/d/folder-second-1.txt' "$work/server.log" ||
      { stop_server; fail "the row was not asked of the second bucket: $(grep HEAD "$work/server.log")"; }
    ! grep -q 'HEAD /folder-late' "$work/server.log" || { stop_server; fail "a row was asked of the first bucket"; }
    shot bucketswitch-row
    stop_server
    kill_program
    log "two listings in a row: the viewer shows the second bucket alone and asks it for its rows"
    ;;
  *)
    fail "unknown scene $scene"
    ;;
  esac
  exit 0
fi

# --- the driver ---------------------------------------------------------------------------------------------

for tool in xvfb-run Xvfb xauth; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed, so no X server can be started"; exit 77; }
done
for tool in openbox xdotool xwininfo xprop import md5sum; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: scripts/install-deps installs it" >&2; exit 1; }
done

shots="$(realpath -m "${HOZAMO_DESKTOP_SHOTS:-desktop-shots}")"
mkdir -p "$shots"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
export LC_ALL=C.UTF-8

if ! timeout 60 xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" true >"$data/xvfb.log" 2>&1; then
  echo "SKIPPED: Xvfb cannot start here:"
  cat "$data/xvfb.log"
  exit 77
fi

# A few small files, and a tree large enough to keep a run going while its progress dialog is looked at.
mkdir -p "$data/small/src" "$data/big/src"
for i in 1 2 3; do echo "file $i" >"$data/small/src/文書$i.txt"; done
for d in $(seq -w 1 120); do
  mkdir "$data/big/src/$d"
  (cd "$data/big/src/$d" && seq -f "f%04g.txt" 1 400 | xargs touch)
done

status=0
for scene in "${scenes[@]}"; do
  size=1400x900
  scale_env=()
  case "$scene" in
  toolbar) size=1024x768 ;;
  highdpi) size=1600x1000 scale_env=(QT_SCALE_FACTOR=2) ;;
  esac
  work="$(mktemp -d "$data/$scene.XXXX")"
  if ! timeout --kill-after=10 300 env "${scale_env[@]}" HOZAMO_DESKTOP_INSIDE=1 HOZAMO_DESKTOP_WORK="$work" \
    HOZAMO_DESKTOP_DATA="$data" HOZAMO_DESKTOP_SHOTS="$shots" \
    xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp" "$self" "$program" "$scene"; then
    echo "scene $scene failed" >&2
    status=1
  fi
done
echo "screenshots in $shots"
exit $status
