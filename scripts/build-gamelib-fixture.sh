#!/usr/bin/env bash
# Builds the arm64 game library fixture from its assembly source with Debian's
# cross compiler (gcc-aarch64-linux-gnu). The built bytes are checked in; a
# core test rebuilds them into a temporary file and compares.
#
# Usage: scripts/build-gamelib-fixture.sh [output]
#   default output: testkit/fixtures/gamelib/libGame.so
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
fixture_dir="$root/testkit/fixtures/gamelib"
# Every assembly source of the folder, in name order, so that each group of
# tables can keep its code and data in a file of its own.
mapfile -t sources < <(ls "$fixture_dir"/*.S | LC_ALL=C sort)
output="${1:-$root/testkit/fixtures/gamelib/libGame.so}"
cc="${AARCH64_CC:-aarch64-linux-gnu-gcc}"

# The build id of the one supported game library.
build_id=a4c441f4943abbcc72e8270ec18248e4358a89e2

# Output sections at fixed virtual addresses. To place data at an address of
# its own, put it in a section whose name the default linker script does not
# merge (for example `.section .fixed.radio,"a"`) and name its address in the
# source with a line of the form
#   // section-start: .fixed.radio=0x5a1230
section_starts=(
  .text=0x10000
  .rodata=0x20000
  .data=0x30000
)
while read -r start; do section_starts+=("$start"); done < <(
  sed -n 's|^[[:space:]]*//[[:space:]]*section-start:[[:space:]]*\([^[:space:]]*\).*$|\1|p' "${sources[@]}")

flags=()
for s in "${section_starts[@]}"; do flags+=("-Wl,--section-start=$s"); done

# Stripped like a shipped library; small pages keep the file small.
"$cc" -shared -nostdlib -s \
  -Wl,--build-id=0x$build_id \
  -Wl,-z,max-page-size=0x10 -Wl,-z,common-page-size=0x10 \
  -Wl,--hash-style=gnu \
  "${flags[@]}" \
  -o "$output" "${sources[@]}"
