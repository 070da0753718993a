#!/usr/bin/env bash
# The figures of a test run: how long ./test.sh spends building and how long testing, how many
# entries (test processes) CTest starts, and the 20 slowest entries.
#
#   scripts/measure_tests.sh report [BUILD_DIR]
#       Figures of the last CTest run in BUILD_DIR (default build/debug): the entry count and
#       the slowest entries from its Testing/Temporary/LastTest.log.
#   scripts/measure_tests.sh clean [--cpus LIST] [--keep] [REV]
#       Clones REV (default HEAD; committed work only) into a temporary folder and runs
#       `CCACHE_DISABLE=1 [taskset -c LIST] ./test.sh` there, so neither the compiler cache nor
#       an earlier build tree shortens the figures; then reports the build and test phases apart,
#       and the figures above. The clone is removed afterwards unless --keep. This builds and runs
#       the whole suite: it takes long and needs several GiB of disk.
#
# The build phase is everything before CTest starts (deps.sh, configure, build): it ends at the
# line "Test project ..." that CTest prints first. The test phase is the rest.
set -euo pipefail

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 2
}

# Entry count and slowest entries of the last run in build dir $1.
report() {
    local build=$1
    if [ ! -f "$build/CTestTestfile.cmake" ]; then
        echo "no CTest tree in $build" >&2
        exit 1
    fi
    # `ctest -N` writes an empty LastTest.log of its own: the run's log is put back after it.
    local log=$build/Testing/Temporary/LastTest.log times
    times=$(mktemp)
    if [ -f "$log" ]; then cp "$log" "$times"; fi
    echo "CTest entries (each a test process): $(ctest --test-dir "$build" -N | tail -1)"
    if [ -s "$times" ]; then cp "$times" "$log"; fi
    if ! grep -q '^Test time = ' "$times"; then
        echo "no test times in $log: nothing has run there since the last ctest -N" >&2
        rm -f "$times"
        return
    fi
    echo "Slowest 20 entries of the last run ($log):"
    # Each entry's block starts with "<i>/<n> Test: <name>" and carries "Test time = <s> sec"
    # after the test's own output (which may print anything).
    awk '/^Output:$/ { output = 1 } /^<end of output>$/ { output = 0 }
         !output && /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); name = $0 }
         !output && /^Test time = / && name != "" { printf "%10.2f s  %s\n", $4, name; name = "" }' "$times" |
        sort -rn | head -20
    awk '/^Output:$/ { output = 1 } /^<end of output>$/ { output = 0 } !output && /^Test time = / { n++; s += $4 } END { printf "Sum over all %d entries: %.1f s\n", n, s }' "$times"
    rm -f "$times"
}

clean_run() {
    local cpus="" keep=0 rev=HEAD
    while [ $# -gt 0 ]; do
        case $1 in
            --cpus) cpus=$2; shift 2 ;;
            --keep) keep=1; shift ;;
            -*) usage ;;
            *) rev=$1; shift ;;
        esac
    done
    local repo
    repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/measure-tests-XXXXXX")  # global: the exit trap reads it
    if [ "$keep" = 0 ]; then
        trap 'rm -rf "$tmp"' EXIT
    fi
    git clone --quiet --no-checkout "$repo" "$tmp/src"
    git -C "$tmp/src" checkout --quiet "$(git -C "$repo" rev-parse "$rev")"
    echo "Measuring $(git -C "$tmp/src" log -1 --format='%h %s') in $tmp/src"

    local run=(./test.sh)
    if [ -n "$cpus" ]; then run=(taskset -c "$cpus" ./test.sh); fi
    local log=$tmp/test-sh.log start end rc
    start=$EPOCHREALTIME
    set +e
    # Every output line with the time it came, to find where CTest took over.
    (cd "$tmp/src" && unset BUILD_DIR && CCACHE_DISABLE=1 "${run[@]}" 2>&1) |
        while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >"$log"
    rc=${PIPESTATUS[0]}
    set -e
    end=$EPOCHREALTIME

    local tests_start
    tests_start=$(awk '$2 == "Test" && $3 == "project" { print $1; exit }' "$log")
    echo "./test.sh exit status: $rc (its output: $log)"
    if [ -z "$tests_start" ]; then
        echo "CTest never started (build failed?); the whole run took $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s"
        tail -20 "$log" | cut -d' ' -f2-
        exit 1
    fi
    awk -v a="$start" -v t="$tests_start" -v b="$end" 'BEGIN {
        printf "Build phase (deps, configure, build): %8.1f s\n", t - a
        printf "Test phase (ctest):                   %8.1f s\n", b - t
        printf "Whole run:                            %8.1f s\n", b - a }'
    grep -E '^[^ ]+ (Total Test time|[0-9]+% tests passed)' "$log" | cut -d' ' -f2- || true
    report "$tmp/src/build/debug"
    if [ "$keep" = 1 ]; then echo "Kept $tmp"; fi
    return "$rc"
}

case ${1:-} in
    report) report "${2:-build/debug}" ;;
    clean) shift; clean_run "$@" ;;
    *) usage ;;
esac
