#!/usr/bin/env bash
# Installs the build into a fresh prefix and starts the installed game from there, headless, with nothing
# pointing it at the build tree: it must find its store in the installed layout.
# Usage: install_check.sh BUILD_DIR [EMULATOR...]   (a build for another processor names the emulator to run it,
# and BEDTIME_TARGET_TRIPLE and BEDTIME_DEB_ARCH its multiarch triplet and Debian architecture)
set -euo pipefail
BUILD="$1"
RUN=("${@:2}")
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
fail() { echo "install: $1"; exit 1; }
cmake --install "$BUILD" --prefix "$OUT/prefix" >"$OUT/install.log" || { cat "$OUT/install.log"; fail "cmake --install failed"; }
P="$OUT/prefix"
[ -x "$P/bin/bedtime" ] || fail "no bin/bedtime"
[ -f "$P/share/bedtime/res/Scenes/Main.json" ] || fail "no store in share/bedtime/res"
desktop="$P/share/applications/bedtime.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
grep -qx "Exec=bedtime" "$desktop" && grep -qx "Icon=bedtime" "$desktop" || fail "desktop entry does not start the game with its icon"
[ -f "$P/share/icons/hicolor/scalable/apps/bedtime.svg" ] || fail "no icon"
# Stripped: no symbol table and no debug sections left.
if readelf -S "$P/bin/bedtime" | grep -qE '\.symtab|\.debug_info'; then fail "bin/bedtime is not stripped"; fi

# The .deb names every package the program's libraries come from, and nothing it does not need.
triplet="${BEDTIME_TARGET_TRIPLE:-$(gcc -print-multiarch)}"
if command -v dpkg-deb >/dev/null && command -v objdump >/dev/null; then
  cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$OUT/pkg" >"$OUT/cpack.log" 2>&1 || { cat "$OUT/cpack.log"; fail "cpack -G DEB failed"; }
  bash "$(dirname "$0")/../../cmake/deb_check.sh" "$(ls "$OUT"/pkg/*.deb)" "$triplet" \
    "${BEDTIME_DEB_ARCH:-$(dpkg --print-architecture)}" "$OUT/deb" || fail "the package does not match its program"
fi

mkdir -p "$OUT/elsewhere"
cd "$OUT/elsewhere"
set +e
env -u BEDTIME_RES ASAN_OPTIONS=detect_leaks=0 "${RUN[@]}" "$P/bin/bedtime" --headless --frames 30 --scene Main \
  --prefs "$OUT/prefs.txt" >"$OUT/transcript.txt" 2>"$OUT/stderr.txt"
rc=$?
set -e
[ "$rc" -eq 0 ] || { cat "$OUT/stderr.txt"; fail "the installed game exited with $rc"; }
grep -q "scene loaded: Main" "$OUT/transcript.txt" || { cat "$OUT/transcript.txt"; fail "the lobby did not load"; }
if grep -E "not found|cannot be loaded" "$OUT/transcript.txt"; then fail "the installed game misses content"; fi
echo "installed to a prefix: $(du -sh "$P" | cut -f1), bin/bedtime $(stat -c %s "$P/bin/bedtime") bytes, the lobby loads from there"
