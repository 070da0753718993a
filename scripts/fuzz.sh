#!/usr/bin/env bash
# Fuzzes one driver of fuzz/ with libFuzzer for a given time (docs/fuzzing.md).
# Usage: scripts/fuzz.sh <driver> [seconds (default 60)] [extra libFuzzer options...]
#        scripts/fuzz.sh --list
# Builds the driver with clang (AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer's
# coverage) in build/fuzz (FUZZ_BUILD_DIR), installing clang and its runtimes when missing. The
# run starts from fuzz/corpus/<driver> and keeps what it finds new in build/fuzz/corpus/<driver>;
# a crash is written as build/fuzz/artifacts/<driver>/crash-* and ends the run with a failure.
# Replay a crash in the normal tree with build/debug/tests/<driver>_replay <file>.
set -euo pipefail
cd "$(dirname "$0")/.."

drivers=$(sed -n 's/^suite_fuzz_driver(\([a-z_]*\) .*/\1/p' fuzz/CMakeLists.txt)
if [ "${1:-}" = "--list" ] || [ $# -lt 1 ]; then
  echo "drivers:" $drivers
  [ $# -lt 1 ] && exit 2 || exit 0
fi
driver=$1
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
if ! grep -qx "$driver" <<<"$drivers"; then
  echo "no driver '$driver'; drivers:" $drivers >&2
  exit 2
fi

CLANG=${CLANG:-clang-14}
CLANGXX=${CLANGXX:-clang++-14}
need=()
command -v "$CLANG" >/dev/null || need+=(clang-14)
# libFuzzer and the sanitizer runtimes of clang 14.
compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null || need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
fi
bash scripts/deps.sh

BUILD_DIR=${FUZZ_BUILD_DIR:-build/fuzz}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  CC=$(command -v "$CLANG") CXX=$(command -v "$CLANGXX") \
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUITE_SANITIZE=ON -DSUITE_FUZZ=ON -DSUITE_PCH=OFF
fi
nice cmake --build "$BUILD_DIR" --target "${driver}_fuzzer"

corpus="$BUILD_DIR/corpus/$driver"
artifacts="$BUILD_DIR/artifacts/$driver"
mkdir -p "$corpus" "$artifacts"
# The stored corpus less its pending inputs (PENDING in fuzz/CMakeLists.txt): they fail until a
# fix made elsewhere arrives, and would end every run at its start.
pending=$(awk -v d="$driver" '
  $0 ~ "^suite_fuzz_driver\\(" d " " { on = 1 }
  on { for (i = 1; i <= NF; ++i) { if ($i == "PENDING") p = 1; else if (p) print $i } }
  on && /\)/ { exit }' fuzz/CMakeLists.txt | tr -d ')')
seeds="$BUILD_DIR/seeds/$driver"
rm -rf "$seeds"
mkdir -p "$seeds"
cp -r "fuzz/corpus/$driver/." "$seeds/"
for input in $pending; do rm -f "$seeds/$input"; done
# Leaks count as findings, as in the test command; fontconfig's caches are left out by the
# suppressions every test binary carries. A run of several workers would need -fork.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$BUILD_DIR/fuzz/${driver}_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
  -max_len=65536 -artifact_prefix="$artifacts/" "$@" "$corpus" "$seeds"
