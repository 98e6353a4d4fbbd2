#!/usr/bin/env bash
# Checks of how Talvanir installs and packages, each in a temporary folder removed afterwards;
# nothing is installed system-wide. The Debian package is read with dpkg-deb and lintian, never
# installed.
#   packaging_test.sh desktop-entry ENTRY_FILE
#   packaging_test.sh metainfo METAINFO_FILE
#   packaging_test.sh manpages MAN_PAGE.1.gz...
#   packaging_test.sh versions SOURCE_DIR PROJECT_VERSION
#   packaging_test.sh install BUILD_DIR
#   packaging_test.sh deb BUILD_DIR PROJECT_VERSION
#   packaging_test.sh lintian BUILD_DIR
set -euo pipefail

mode=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# cmake --install and cpack both write the build folder's install_manifest.txt, with which the
# README removes an install: a user's own install recorded there survives the tests.
keep_manifest() {
    manifest=$1/install_manifest.txt
    [ ! -f "$manifest" ] || cp -p "$manifest" "$tmp/manifest.kept"
    trap 'restore_manifest; rm -rf "$tmp"' EXIT
}
restore_manifest() {
    if [ -f "$tmp/manifest.kept" ]; then
        cp -p "$tmp/manifest.kept" "$manifest"
    else
        rm -f "$manifest"
    fi
}

app_id=example.quorvel.Talvanir

# Below the install prefix, whatever the prefix.
installed=(
    bin/talvanir
    share/applications/$app_id.desktop
    share/metainfo/$app_id.metainfo.xml
    share/icons/hicolor/scalable/apps/$app_id.svg
    share/man/man1/talvanir.1.gz
    share/man/de/man1/talvanir.1.gz
    share/doc/talvanir/copyright
    share/doc/talvanir/changelog.gz
    share/doc/talvanir/examples/50-talvanir-set-time.rules
)

# The keys of section [Setup] of the settings file, which the manual page's table lists.
settings_keys=(Server Port INetsynchro UTC WST Offset Minimiert Synchart sa_0 sa_1 sa_2 sa_3
               sa_3_1 sa_3_2 sa_3_3 sa_3_4 sa_3_5 sa_3_6 sa_3_7 sa_4 sa_4_T)

# desktop-file-validate exits 0 on mere warnings and hints; those count as failures here too.
validate_entry() {
    local entry=$1 out key
    out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    grep -qx 'Exec=talvanir' "$entry" || fail "Exec is not talvanir"
    grep -qx "Icon=$app_id" "$entry" || fail "Icon is not $app_id"
    grep -qE '^Categories=(.*;)?Clock;' "$entry" || fail "not in the category Clock"
    for key in Name GenericName Comment Keywords; do
        grep -q "^$key=." "$entry" || fail "no $key"
        grep -q "^$key\[de\]=." "$entry" || fail "no German $key"
    done
}

# appstreamcli exits 0 with warnings in some versions; only infos and pedantic notes may remain
# (the validator doubts every id under the reserved top-level domain "example"). What software
# centres need beyond the validator's rules: the id of the file name, the licence, the entry to
# launch, a content rating, and summary and description in German too.
validate_metainfo() {
    local out
    out=$(appstreamcli validate --no-net "$1" 2>&1) || fail "appstreamcli validate: $out"
    ! grep -qE '^[EW]:' <<<"$out" || fail "appstreamcli validate: $out"
    out=$(python3 - "$1" "$app_id" <<'PY'
import sys
import xml.etree.ElementTree as ET
root, app_id = ET.parse(sys.argv[1]).getroot(), sys.argv[2]
lang = "{http://www.w3.org/XML/1998/namespace}lang"
needs = {
    "id": root.findtext("id") == app_id,
    "project_license": root.findtext("project_license") == "GPL-3.0-or-later",
    "launchable": any(e.get("type") == "desktop-id" and e.text == app_id + ".desktop"
                      for e in root.iter("launchable")),
    "content_rating": root.find("content_rating") is not None,
    "German summary": any(e.get(lang) == "de" for e in root.iter("summary")),
    "German description": any(e.get(lang) == "de" for e in root.find("description")),
}
print(", ".join(name for name, ok in needs.items() if not ok))
PY
    ) || fail "metainfo unreadable: $out"
    [ -z "$out" ] || fail "metainfo lacks: $out"
}

# Renders as man-db does for a reader (80 columns) and as lintian does (120 columns); groff's
# warnings (a line that cannot be broken, a table that does not fit, an unknown macro) fail.
check_manpage() {
    local page=$1 width out text key
    for width in 80 120; do
        out=$(cd "$tmp" && LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=$width \
            man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) ||
            fail "$page does not render: $out"
        [ -z "$out" ] || fail "$page at $width columns: $out"
    done
    # apropos and whatis read the name line.
    out=$(lexgrog "$page") || fail "$page: no name line for whatis: $out"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -bx)
    for key in "${settings_keys[@]}"; do
        grep -qE "^ +$key +[^ ]" <<<"$text" || fail "$page: no table row for the key $key"
    done
    grep -q 'talvanir\.sync' <<<"$text" || fail "$page: no word on the log category"
    grep -q '50-talvanir-set-time\.rules' <<<"$text" || fail "$page: no word on the polkit rule"
}

# The changelog's newest entry, the AppStream release and the manual pages' footers all name the
# version that the build has, so a new version cannot leave one of them behind.
check_versions() {
    local source=$1 version=$2 found page
    found=$(dpkg-parsechangelog -l "$source/packaging/changelog" -S Version)
    [ "$found" = "$version" ] || fail "changelog: newest entry $found, expected $version"
    grep -q "<release version=\"$version\"" "$source/packaging/$app_id.metainfo.xml" ||
        fail "metainfo: no release $version"
    for page in "$source/docs/man/talvanir.1" "$source/docs/man/de/talvanir.1"; do
        grep -q "^\.TH TALVANIR 1 .* \"Talvanir $version\"" "$page" ||
            fail "$page: the title line does not name Talvanir $version"
    done
}

check_install() {
    local build=$1 root=$tmp/root prefix=$tmp/prefix
    # DESTDIR catches a rule with an absolute destination, which would otherwise write into the
    # real system (/etc, /usr) whatever the prefix. --strip as the README shows it.
    DESTDIR=$root cmake --install "$build" --prefix "$prefix" --strip >"$tmp/install.log" 2>&1 ||
        fail "cmake --install: $(cat "$tmp/install.log")"
    local outside
    outside=$(find "$root" -type f ! -path "$root$prefix/*")
    [ -z "$outside" ] || fail "installed outside the prefix: $outside"
    local base=$root$prefix f
    for f in "${installed[@]}"; do
        [ -f "$base/$f" ] || fail "not installed: $f"
    done
    [ -x "$base/bin/talvanir" ] || fail "bin/talvanir is not executable"
    [ ! -e "$base/etc" ] || fail "installs into etc: $(find "$base/etc")"
    ! readelf -S "$base/bin/talvanir" | grep -qE '\.comment|\.symtab' ||
        fail "bin/talvanir is not stripped as Debian strips"
    validate_entry "$base/share/applications/$app_id.desktop"
    validate_metainfo "$base/share/metainfo/$app_id.metainfo.xml"
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
        "$base/share/metainfo/$app_id.metainfo.xml" || fail "metainfo does not launch $app_id.desktop"

    # Removing an install the way the README says: every file in the install manifest (which
    # lists the paths without DESTDIR).
    [ -f "$build/install_manifest.txt" ] || fail "no install_manifest.txt in $build"
    sed "s|^|$root|" "$build/install_manifest.txt" | xargs -d '\n' rm -f --
    local left
    left=$(find "$root" -type f)
    [ -z "$left" ] || fail "left after removing the manifest's files: $left"
}

# Builds the package into $tmp/out and prints its path.
build_deb() {
    local build=$1
    (cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out") \
        >"$tmp/cpack.log" 2>&1 || fail "cpack: $(cat "$tmp/cpack.log")"
    local debs=("$tmp"/out/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
    echo "${debs[0]}"
}

check_deb() {
    local build=$1 version=$2 deb
    deb=$(build_deb "$build")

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

    # The copyright file is machine-readable (DEP-5) and names the maker and the licence.
    dpkg-deb -x "$deb" "$tmp/unpacked"
    local doc=$tmp/unpacked/usr/share/doc/talvanir
    head -n1 "$doc/copyright" |
        grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "copyright is not in the machine-readable format"
    grep -qx 'Copyright: [0-9-]* Quorvel' "$doc/copyright" || fail "copyright does not name Quorvel"
    grep -qx 'License: GPL-3+' "$doc/copyright" || fail "copyright does not give GPL-3+"
}

# Debian 12's lintian on the package: no error, no warning, no override to hide one, and of the
# informational tags (which also report hardening gaps, such as hardening-no-bindnow) only these:
#   hardening-no-fortify-functions: built with -D_FORTIFY_SOURCE=2, but the compiler could prove
#       every fortifiable call in the program safe, so none became a checked *_chk call.
expected_info_tags=(hardening-no-fortify-functions)
check_lintian() {
    local build=$1 deb out tag
    deb=$(build_deb "$build")
    out=$(cd "$tmp" && lintian --display-info --fail-on error,warning,override "$deb" 2>&1) ||
        fail "lintian: $out"
    echo "$out"
    ! grep -qE '^[EW]: ' <<<"$out" || fail "lintian: errors or warnings"
    for tag in $(grep -E '^I: ' <<<"$out" | awk '{print $3}'); do
        printf '%s\n' "${expected_info_tags[@]}" | grep -qxF "$tag" ||
            fail "lintian: unexpected informational tag $tag"
    done
}

case $mode in
desktop-entry) validate_entry "$1" ;;
metainfo) validate_metainfo "$1" ;;
manpages) for page in "$@"; do check_manpage "$page"; done ;;
versions) check_versions "$1" "$2" ;;
install) keep_manifest "$1" && check_install "$1" ;;
deb) keep_manifest "$1" && check_deb "$1" "$2" ;;
lintian) keep_manifest "$1" && check_lintian "$1" ;;
*) fail "unknown mode $mode" ;;
esac
echo "ok: $mode"
