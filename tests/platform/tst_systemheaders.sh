#!/usr/bin/env bash
# The system's own headers and error codes are used only in src/platform, so that a port to another system
# adds code there alone.
#   tst_systemheaders.sh SOURCE_DIR
set -euo pipefail
src="$1/src"
headers='unistd|iconv|fcntl|dirent|signal|termios|ifaddrs|netdb|dlfcn|poll|pwd|grp|spawn|errno|windows|winsock2|ws2tcpip|io|direct'
folders='sys|net|netinet|arpa|netpacket|linux|xcb|X11'
pattern="#include[[:space:]]*<((${headers})\.h|(${folders})/[A-Za-z_0-9]+\.h|csignal|cerrno)>"
status=0
if found="$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" "$src" | grep -v "^$src/platform/")"; then
  echo "system headers outside src/platform:"; echo "$found"; status=1
fi
# errno itself (its codes reach the rest of the program as platform::ErrorCode, read through SystemError.h)
if found="$(grep -rnwE --include='*.cpp' --include='*.h' 'errno' "$src" | grep -v "^$src/platform/")"; then
  echo "errno outside src/platform:"; echo "$found"; status=1
fi
exit $status
