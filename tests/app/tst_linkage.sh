#!/usr/bin/env bash
# The program links its libraries when it is built: the loader lists the windows, libcurl and libcrypto,
# and the program opens no library by itself, so a missing one stops the build, not a user.
set -euo pipefail
binary="$1"
needed="$(ldd "$binary")"
for lib in libQt6Widgets libcurl libcrypto; do
  if ! grep -q "$lib\.so" <<<"$needed"; then
    echo "ldd $binary does not list $lib:"; echo "$needed"; exit 1
  fi
done
if nm -D --undefined-only "$binary" | grep -Eq '\b(dlopen|dlmopen|dlsym)\b'; then
  echo "$binary opens libraries at run time:"; nm -D --undefined-only "$binary" | grep -E 'dl(m?open|sym)'; exit 1
fi
