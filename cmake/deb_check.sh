#!/usr/bin/env bash
# Checks a built .deb against the program it holds and unpacks it into ROOT: its Architecture is the one
# asked for, and its Depends names the package of every shared library the program needs (objdump -p,
# dpkg -S on this machine's packages of that architecture) and no package that none of them comes from.
# Usage: deb_check.sh DEB TRIPLET ARCH ROOT   (such as: bedtime.deb aarch64-linux-gnu arm64 /tmp/root)
set -euo pipefail
DEB="$1"; TRIPLET="$2"; ARCH="$3"; ROOT="$4"
fail() { echo "package $(basename "$DEB"): $1"; exit 1; }
objdump=objdump
command -v "$TRIPLET-objdump" >/dev/null && objdump="$TRIPLET-objdump"
arch="$(dpkg-deb -f "$DEB" Architecture)"
[ "$arch" = "$ARCH" ] || fail "made for $arch, not $ARCH"
depends="$(dpkg-deb -f "$DEB" Depends)"
rm -rf "$ROOT"
dpkg-deb -x "$DEB" "$ROOT"
[ -x "$ROOT/usr/bin/bedtime" ] || fail "holds no usr/bin/bedtime"
declared=" $(echo "$depends" | sed 's/([^)]*)//g; s/,/ /g') "
wanted=" "
for lib in $("$objdump" -p "$ROOT/usr/bin/bedtime" | awk '$1 == "NEEDED" { print $2 }'); do
  pkg="$(dpkg -S "*/$lib" | awk -v a="/lib/$TRIPLET/$lib" -v b="/usr/lib/$TRIPLET/$lib" '$2 == a || $2 == b { sub(/:.*/, "", $1); print $1; exit }')"
  [ -n "$pkg" ] || fail "no $ARCH package holds $lib"
  case "$declared" in *" $pkg "*) ;; *) fail "the program needs $lib from $pkg, which Depends ($depends) does not name" ;; esac
  wanted="$wanted$pkg "
done
[ "$wanted" != " " ] || fail "the program needs no shared library (is it one?)"
for pkg in $declared; do
  case "$wanted" in *" $pkg "*) ;; *) fail "Depends names $pkg, which no library of the program comes from" ;; esac
done
echo "package ($arch): Depends: $depends"
