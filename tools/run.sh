#!/usr/bin/env bash
# Installs what is missing, builds Talvanir and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
ensure_packages "${BUILD_PACKAGES[@]}"
configure_and_build build talvanir
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Talvanir needs a graphical desktop, but no display was found (DISPLAY and WAYLAND_DISPLAY are unset)."
    exit 1
fi
exec build/talvanir
