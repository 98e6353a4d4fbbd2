#!/usr/bin/env bash
# Installs what is missing, builds Talvanir, and prints its benchmark figures beside their
# targets (start-up, idle cost beside xclock, synchronisation against the local xinetd, silent
# server). It runs on a private X display and never has the right to set the clock.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build build
if [ ! -x build/talvanir ]; then
    echo "The program build/talvanir was not built; there is nothing to measure."
    exit 1
fi
exec setpriv --bounding-set=-sys_time --inh-caps=-sys_time -- \
    python3 tests/e2e/benchmark.py --build build "$@"
