#!/usr/bin/env bash
# The folders include downwards only: nothing outside src/app includes an app/ header, and ui/ and net/ do
# not include each other both ways.
#   tst_layout.sh SOURCE_DIR
set -euo pipefail
src="$1/src"
status=0
if upward="$(grep -rn --include='*.cpp' --include='*.h' '#include "app/' "$src" | grep -v "^$src/app/")"; then
  echo "app/ headers included from outside src/app:"; echo "$upward"; status=1
fi
ui_net="$(grep -rln --include='*.cpp' --include='*.h' '#include "net/' "$src/ui" || true)"
net_ui="$(grep -rln --include='*.cpp' --include='*.h' '#include "ui/' "$src/net" || true)"
if [ -n "$ui_net" ] && [ -n "$net_ui" ]; then
  echo "ui/ and net/ include each other:"; echo "$ui_net"; echo "$net_ui"; status=1
fi
exit "$status"
