#!/usr/bin/env bash
# Runs a test command apart from the programs the machine's user runs: in a network namespace of
# its own (loopback only, so the fixed UDP ports of the watchdog, 9773 and 37736, are the test's
# and no datagram reaches a watchdog outside) and with its own folder of named objects (a private
# memory file system on /dev/shm, where the single-instance mutex and the shared user list live).
# A client or watchdog a user runs beside the tests then neither stops a test's watchdog ("another
# instance is running") nor hears a test's clients. CTest starts every test entry through it.
#
# Needs unshare (util-linux) and ip (iproute2), and the right to make namespaces: root, or an
# unprivileged user namespace. Where either is missing the command runs as it is, as before, and
# a line on stderr says so. SUITE_HERMETIC=0 turns it off.
set -u

if [ "${SUITE_HERMETIC_INSIDE:-}" = 1 ]; then
  # Inside the namespaces: loopback starts down in a new network namespace. A second address of
  # the machine outside 127/8 (a documentation address) stays for the tests that check that a
  # listener hears loopback only.
  ip link set lo up || exit 125
  ip addr add 192.0.2.1/32 dev lo 2>/dev/null
  mount -t tmpfs -o mode=1777,size=256m suite-named-objects /dev/shm || exit 125
  unset SUITE_HERMETIC_INSIDE
  exec "$@"
fi

# Every entry, also where the namespaces below cannot be made: the desktop's opener is the test's
# own (scripts/test_desktop/xdg-open), never the machine's, and a modal window on the headless
# display that nothing in the test answers ends the test with its name (platform/ui/pump.h)
# instead of holding it until CTest's limit.
export PATH="$(cd "$(dirname "$0")" && pwd)/test_desktop:$PATH"
export LMR_UNANSWERED_MODAL_MS=${LMR_UNANSWERED_MODAL_MS:-30000}

if [ "${SUITE_HERMETIC:-1}" != 0 ] && command -v unshare >/dev/null && command -v ip >/dev/null; then
  # Root makes the namespaces itself; another user maps itself to root in a user namespace.
  if [ "$(id -u)" -eq 0 ]; then ns=(--net --mount); else ns=(--user --map-root-user --net --mount); fi
  probe='ip link set lo up && mount -t tmpfs none /dev/shm'
  if unshare "${ns[@]}" --propagation private sh -c "$probe" >/dev/null 2>&1; then
    exec env SUITE_HERMETIC_INSIDE=1 unshare "${ns[@]}" --propagation private bash "$0" "$@"
  fi
fi
if [ "${SUITE_HERMETIC:-1}" != 0 ]; then
  echo "hermetic.sh: no private network and named objects here; the test shares them with the machine" >&2
fi
exec "$@"
