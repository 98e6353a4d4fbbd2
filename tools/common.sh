# Shared by run.sh and test.sh: install what is missing, then configure and build.

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev qt6-base-dev libgl-dev libxcb1-dev
                libqt6svg6 qt6-qpa-plugins fonts-dejavu-core)
TEST_PACKAGES=(xvfb openbox trayer xdotool wmctrl x11-utils x11-apps xinetd imagemagick
               dbus desktop-file-utils dpkg-dev file python3 procps locales-all tzdata
               lintian appstream man-db groff-base clang-format clang-tidy)

# ensure_packages PKG...: installs the Debian packages that are not installed yet.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

# configure_and_build DIR [-DNAME=VALUE...] [TARGET...]: configures once (RelWithDebInfo unless an
# option says otherwise), then builds what changed (everything, or only the given targets).
configure_and_build() {
    local dir=$1
    shift
    local options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
    while [ $# -gt 0 ] && [[ $1 == -D* ]]; do
        options+=("$1")
        shift
    done
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
    fi
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
}
