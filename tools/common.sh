# Shared by run.sh and test.sh: install what is missing, then configure and build.

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev qt6-base-dev libgl-dev libxcb1-dev
                libqt6svg6 qt6-qpa-plugins fonts-dejavu-core)
TEST_PACKAGES=(xvfb openbox trayer xdotool wmctrl x11-utils x11-apps xinetd imagemagick
               dbus desktop-file-utils dpkg-dev file python3 procps locales-all tzdata
               lintian appstream man-db groff-base clang-format clang-tidy)

# ensure_packages PKG...: installs the Debian packages that are not installed yet, then refreshes
# what that install can leave stale (see refresh_after_install).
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
    # env carries the front end past sudo, which would drop it (and then ask questions); another
    # apt or dpkg run is waited for instead of failing on its lock.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install \
        -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    refresh_after_install "${sudo[@]}"
}

# refresh_after_install [sudo]: within one apt-get run, fontconfig's trigger can run before
# another package writes its font index files (fonts.dir, fonts.scale), which leaves the system
# font cache stale; an ordinary user cannot rebuild it, and every program of theirs scans those
# fonts again at its start. The other caches kept by triggers (shared libraries, pixbuf loaders,
# MIME, icons) come out of such a run consistent.
refresh_after_install() {
    if command -v fc-cache >/dev/null; then
        "$@" fc-cache -s
    fi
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
