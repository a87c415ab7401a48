#!/usr/bin/env bash
# Prints the Debian dependencies of an ELF program, one line, comma separated: for each shared library it
# needs (objdump -p), the native package that holds it (dpkg -S) and the version that package's shlibs file
# asks for. What dpkg-shlibdeps would work out, on machines that lack it. A library no package holds is an
# error naming it. For a program built for another processor (TRIPLET, such as aarch64-linux-gnu), the
# packages are that processor's multiarch ones (libsdl2-2.0-0:arm64), read with its own objdump.
# Usage: deb_depends.sh PROGRAM [TRIPLET]
set -euo pipefail
BIN="$1"
[ -f "$BIN" ] || { echo "$BIN: no such program" >&2; exit 1; }
triplet="${2:-$(gcc -print-multiarch 2>/dev/null || dpkg-architecture -qDEB_HOST_MULTIARCH)}"
objdump=objdump
command -v "$triplet-objdump" >/dev/null && objdump="$triplet-objdump"
needed="$("$objdump" -p "$BIN" | awk '$1 == "NEEDED" { print $2 }')"
[ -n "$needed" ] || { echo "$BIN: needs no shared library (is it a program?)" >&2; exit 1; }
deps=()
seen=" "
for lib in $needed; do
  # The native copy: in the multiarch folder, under /lib or /usr/lib.
  owner="$(dpkg -S "*/$lib" 2>/dev/null | awk -v a="/lib/$triplet/$lib" -v b="/usr/lib/$triplet/$lib" '$2 == a || $2 == b { sub(/:$/, "", $1); print $1; exit }')"
  [ -n "$owner" ] || { echo "$BIN: no package holds $lib" >&2; exit 1; }
  pkg="${owner%%:*}"
  case "$seen" in *" $pkg "*) continue ;; esac
  seen="$seen$pkg "
  # "libSDL2-2.0.so.0" is "libSDL2-2.0 0" in the shlibs file, whose line names the package and its version.
  name="${lib%%.so.*}"
  version="${lib#*.so.}"
  dep=""
  for shlibs in "/var/lib/dpkg/info/$owner.shlibs" "/var/lib/dpkg/info/$pkg.shlibs"; do
    [ -f "$shlibs" ] || continue
    dep="$(awk -v n="$name" -v v="$version" '$1 !~ /:$/ && $1 == n && $2 == v { $1 = ""; $2 = ""; sub(/^ +/, ""); print; exit }' "$shlibs")"
    [ -n "$dep" ] && break
  done
  deps+=("${dep:-$pkg}")
done
(IFS=,; echo "${deps[*]}" | sed 's/,/, /g')
