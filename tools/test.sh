#!/usr/bin/env bash
# Installs what is missing, builds Talvanir and runs every test; then builds the unit and widget
# tests a second time with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/) and runs
# them, where any report fails its test. The whole suite runs without the right to set the
# clock, so no test can ever move the machine's clock. Arguments go to both runs of ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build build
configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DTALVANIR_SANITIZE=ON

status=0
(cd build && setpriv --bounding-set=-sys_time --inh-caps=-sys_time -- \
    ctest --output-on-failure -j "$(nproc)" "$@") || status=$?
# A report ends the process with a failure; leaks count as reports.
(cd build-asan && ASAN_OPTIONS="detect_leaks=1:abort_on_error=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}" \
    setpriv --bounding-set=-sys_time --inh-caps=-sys_time -- \
    ctest --output-on-failure -j "$(nproc)" "$@") || status=$?
exit "$status"
