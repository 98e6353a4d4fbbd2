#!/usr/bin/env bash
# Checks of how Talvanir installs, each in a temporary folder removed afterwards; nothing is
# installed system-wide. The Debian package is read with dpkg-deb, never installed.
#   packaging_test.sh desktop-entry ENTRY_FILE
#   packaging_test.sh install BUILD_DIR
#   packaging_test.sh deb BUILD_DIR PROJECT_VERSION
set -euo pipefail

mode=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Below the install prefix, whatever the prefix.
installed=(
    bin/talvanir
    share/applications/example.quorvel.Talvanir.desktop
    share/metainfo/example.quorvel.Talvanir.metainfo.xml
    share/icons/hicolor/scalable/apps/example.quorvel.Talvanir.svg
    share/doc/talvanir/examples/50-talvanir-set-time.rules
)

# desktop-file-validate exits 0 on mere warnings; those count as failures here too.
validate_entry() {
    local out
    out=$(desktop-file-validate "$1" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    grep -qx 'Name=Talvanir' "$1" || fail "Name is not Talvanir"
    grep -qx 'Exec=talvanir' "$1" || fail "Exec is not talvanir"
    grep -qx 'Icon=example.quorvel.Talvanir' "$1" || fail "Icon is not example.quorvel.Talvanir"
}

check_install() {
    local build=$1 root=$tmp/root prefix=$tmp/prefix
    # DESTDIR catches a rule with an absolute destination, which would otherwise write into the
    # real system (/etc, /usr) whatever the prefix.
    DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
        fail "cmake --install: $(cat "$tmp/install.log")"
    local outside
    outside=$(find "$root" -type f ! -path "$root$prefix/*")
    [ -z "$outside" ] || fail "installed outside the prefix: $outside"
    prefix=$root$prefix
    local f
    for f in "${installed[@]}"; do
        [ -f "$prefix/$f" ] || fail "not installed: $f"
    done
    [ -x "$prefix/bin/talvanir" ] || fail "bin/talvanir is not executable"
    validate_entry "$prefix/share/applications/example.quorvel.Talvanir.desktop"
    [ ! -e "$prefix/etc" ] || fail "installs into etc: $(find "$prefix/etc")"
}

check_deb() {
    local build=$1 version=$2
    (cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out") \
        >"$tmp/cpack.log" 2>&1 || fail "cpack: $(cat "$tmp/cpack.log")"
    local debs=("$tmp"/out/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
    local deb=${debs[0]}

    local files f
    files=$(dpkg-deb -c "$deb" | awk '{print $6}')
    for f in "${installed[@]}"; do
        grep -qx "./usr/$f" <<<"$files" || fail "not in the package: /usr/$f"
    done
    ! grep -q '^\./etc/' <<<"$files" || fail "the package writes into /etc"

    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = talvanir ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
    [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
        fail "Architecture: $(field Architecture)"
    grep -q '@' <<<"$(field Maintainer)" || fail "Maintainer: $(field Maintainer)"
    [ -n "$(field Description)" ] || fail "no Description"

    # Found by dpkg-shlibdeps from the program's libraries, plus the plugins loaded at run time.
    local depends names pkg
    depends=$(field Depends)
    names=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
    for pkg in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6dbus6 libqt6svg6 qt6-qpa-plugins; do
        grep -qxF "$pkg" <<<"$names" || fail "Depends lacks $pkg: $depends"
    done
}

case $mode in
desktop-entry) validate_entry "$2" ;;
install) check_install "$2" ;;
deb) check_deb "$2" "$3" ;;
*) fail "unknown mode $mode" ;;
esac
echo "ok: $mode"
