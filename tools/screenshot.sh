#!/usr/bin/env bash
# Installs what is missing, builds Talvanir and makes the README's picture, docs/talvanir.png:
# the main window and the tray menu on a private X display, without the right to set the clock.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build build talvanir talvanir_clockrecorder
exec setpriv --bounding-set=-sys_time --inh-caps=-sys_time -- \
    python3 tools/screenshot.py --build build --out docs/talvanir.png "$@"
