#!/usr/bin/env bash
# The system's own headers are included only in src/platform, so that a port to another system adds code
# there alone.
#   tst_systemheaders.sh SOURCE_DIR
set -euo pipefail
src="$1/src"
headers='unistd|iconv|fcntl|dirent|signal|termios|ifaddrs|netdb|dlfcn|poll|pwd|grp|spawn|windows|winsock2|ws2tcpip|io|direct'
folders='sys|net|netinet|arpa|netpacket|linux'
pattern="#include[[:space:]]*<((${headers})\.h|(${folders})/[a-z_0-9]+\.h|csignal)>"
if found="$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" "$src" | grep -v "^$src/platform/")"; then
  echo "system headers outside src/platform:"; echo "$found"; exit 1
fi
