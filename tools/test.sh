#!/usr/bin/env bash
# Installs what is missing, builds Talvanir and runs every test. The whole suite runs without
# the right to set the clock, so no test can ever move the machine's clock.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build build
cd build
exec setpriv --bounding-set=-sys_time --inh-caps=-sys_time -- \
    ctest --output-on-failure -j "$(nproc)" "$@"
