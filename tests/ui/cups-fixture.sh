#!/usr/bin/env bash
# A private CUPS server with a PDF printer (cups-pdf) for the printing test, so the machine's own
# CUPS set-up is left as it is.
#   cups-fixture.sh start STATE   starts it; STATE/socket names its socket, or STATE/skip says why not
#   cups-fixture.sh stop STATE    stops it and removes its files
# The printer's URI names a cups-pdf instance without a configuration file of its own, so printed PDFs
# land in cups-pdf's built-in folder /var/spool/cups-pdf/<user>/; the test removes the ones it made.
set -uo pipefail
action="$1"
state="$2"
printer=HozamoPDF

skip() {
  echo "$*" > "$state/skip"
  echo "CUPS printing test skipped: $*"
  exit 0
}

case "$action" in
start)
  rm -rf "$state"
  mkdir -p "$state"
  [ "$(id -u)" -eq 0 ] || skip "a private CUPS server with cups-pdf needs root"
  cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
  [ -x "$cupsd" ] || skip "cupsd is not installed (package cups)"
  [ -x /usr/lib/cups/backend/cups-pdf ] || skip "the cups-pdf backend is not installed (package printer-driver-cups-pdf)"
  ppd=$(ls /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd /usr/share/ppd/cups-pdf/CUPS-PDF*.ppd 2>/dev/null | head -n1)
  [ -n "$ppd" ] || skip "the CUPS-PDF PPD is not installed (package printer-driver-cups-pdf)"
  getent passwd lp >/dev/null || skip "the lp user does not exist"

  # Filters run as lp and must reach the spool: a short path outside the build tree.
  dir=$(mktemp -d /tmp/hozamo-cups.XXXXXX)
  echo "$dir" > "$state/dir"
  chmod 755 "$dir"
  mkdir -p "$dir/conf" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log"
  chgrp lp "$dir/spool" "$dir/spool/tmp" "$dir/cache"
  chmod 0710 "$dir/spool"
  chmod 1770 "$dir/spool/tmp"
  chmod 0770 "$dir/cache"
  cat > "$dir/conf/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cat > "$dir/conf/cups-files.conf" <<CONF
ServerRoot $dir/conf
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/printcap
User lp
Group lp
SystemGroup root
CONF
  setsid "$cupsd" -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" </dev/null >"$dir/log/cupsd.out" 2>&1 &
  echo $! > "$state/pid"
  export CUPS_SERVER="$dir/cups.sock"
  for _ in $(seq 1 100); do
    lpstat -r >/dev/null 2>&1 && break
    sleep 0.1
  done
  lpstat -r >/dev/null 2>&1 || skip "the private cupsd did not start: $(tail -n 3 "$dir/log/error_log" "$dir/log/cupsd.out" 2>/dev/null | tr '\n' ' ')"
  lpadmin -p "$printer" -v cups-pdf:/hozamotest -P "$ppd" -E 2>/dev/null || skip "lpadmin could not add the PDF printer"
  lpadmin -d "$printer" || skip "lpadmin could not make the PDF printer the default"
  echo "$dir/cups.sock" > "$state/socket"
  echo "$printer" > "$state/printer"
  echo "private CUPS server at $dir/cups.sock with printer $printer"
  ;;
stop)
  if [ -f "$state/pid" ]; then
    pid=$(cat "$state/pid")
    kill "$pid" 2>/dev/null
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
  fi
  [ -f "$state/dir" ] && rm -rf "$(cat "$state/dir")"
  rm -rf "$state"
  ;;
*)
  echo "usage: $0 start|stop STATE" >&2
  exit 2
  ;;
esac
exit 0
