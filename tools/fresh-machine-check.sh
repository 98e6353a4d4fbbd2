#!/usr/bin/env bash
# Tries the README's test command as a new developer would: on a pristine minimal Debian 12 root
# (debootstrap, variant minbase, from the Debian archive this machine's apt sources name) with
# the committed tree copied in, tools/test.sh runs once and must be green at that first run.
# The root lives in a private mount, PID, IPC and UTS namespace and never has the right to set
# the clock; no daemon of this machine's is started or reached. Needs root; takes a while
# (several hundred packages are downloaded and the project is built).
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: tools/fresh-machine-check.sh [--as-root] [--keep] [--dir DIR] [--mirror URL] [--rev REV]
                                    [-- ARGS FOR tools/test.sh]

Makes a new Debian 12 root with debootstrap, copies the committed tree (git archive REV, default
HEAD) into it and runs tools/test.sh there, by default as the ordinary user "tester" who may use
sudo without a password (as a developer's own account would), with --as-root as root. Exits 0
only when the suite is green.

  --as-root     run tools/test.sh as root instead of as an ordinary user
  --keep        keep the root afterwards (its path is printed); by default it is removed
  --dir DIR     make the root in a new folder under DIR (default: $TMPDIR or /tmp)
  --mirror URL  the Debian archive (default: the one this machine's apt sources name)
  --rev REV     the commit to try (default: HEAD)
EOF
}

readonly SUITE=bookworm
readonly USER_NAME=tester
readonly NO_CLOCK=(setpriv --bounding-set=-sys_time --inh-caps=-sys_time --)

# --- inside the namespaces -----------------------------------------------------------------------

# Device nodes, pseudo-terminals, /proc, /sys and empty /tmp, /run and /dev/shm of the root's
# own; they live in the private mount namespace, so nothing of them reaches this machine.
mount_root_filesystems() {
    local root=$1
    mount -t proc -o nosuid,nodev,noexec proc "$root/proc"
    mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$root/sys"
    mount -t tmpfs -o nosuid,mode=0755 dev "$root/dev"
    local node name major minor
    for node in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9" "tty 5 0"; do
        read -r name major minor <<<"$node"
        mknod -m 0666 "$root/dev/$name" c "$major" "$minor"
    done
    mkdir -m 0755 "$root/dev/pts"
    mkdir -m 1777 "$root/dev/shm"
    mount -t devpts -o newinstance,nosuid,noexec,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
    mount -t tmpfs -o nosuid,nodev,mode=1777 shm "$root/dev/shm"
    ln -s pts/ptmx "$root/dev/ptmx"
    ln -s /proc/self/fd "$root/dev/fd"
    ln -s /proc/self/fd/0 "$root/dev/stdin"
    ln -s /proc/self/fd/1 "$root/dev/stdout"
    ln -s /proc/self/fd/2 "$root/dev/stderr"
    mount -t tmpfs -o nosuid,nodev,mode=1777 tmp "$root/tmp"
    mount -t tmpfs -o nosuid,nodev,mode=0755 run "$root/run"
    mkdir -m 1777 "$root/run/lock"
}

unmount_below() {
    local root=$1 target
    # Deepest first; whatever is left goes with the namespace in any case.
    while read -r target; do
        umount -l "$target" 2>/dev/null || true
    done < <(awk -v r="$root/" 'index($5, r) == 1 { print $5 }' /proc/self/mountinfo | sort -r)
}

# Makes the root a plain Debian 12 machine: its archive, no service starts and, for a run as an
# ordinary user, that user with sudo.
prepare_root() {
    local root=$1 sources=$2 check_valid_until=$3 as=$4
    printf '%s\n' "$sources" > "$root/etc/apt/sources.list"
    if [ "$check_valid_until" = false ]; then
        echo 'Acquire::Check-Valid-Until "false";' > "$root/etc/apt/apt.conf.d/99check-valid-until"
    fi
    # Package scripts must not start services inside the root.
    printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
    chmod 0755 "$root/usr/sbin/policy-rc.d"
    [ "$as" = user ] || return 0
    chroot "$root" useradd --create-home --shell /bin/bash "$USER_NAME"
    printf '%s ALL=(ALL:ALL) NOPASSWD: ALL\n' "$USER_NAME" > "$root/etc/sudoers.d/$USER_NAME"
    chmod 0440 "$root/etc/sudoers.d/$USER_NAME"
}

inside() {
    local work=$1 mirror=$2 sources=$3 check_valid_until=$4 as=$5
    shift 5
    local root=$work/root
    # Expanded now: an exit through an error leaves this function's locals behind.
    # shellcheck disable=SC2064
    trap "unmount_below $(printf %q "$root")" EXIT

    local bound
    bound=$(awk '/^CapBnd:/ { print $2 }' /proc/self/status)
    if (( (16#$bound >> 25) & 1 )); then  # CAP_SYS_TIME
        echo "fresh-machine check: still allowed to set the clock; stopping." >&2
        exit 2
    fi

    local start=$SECONDS
    echo "== debootstrap --variant=minbase $SUITE from $mirror"
    local include=()
    [ "$as" = user ] && include=(--include=sudo)
    if ! debootstrap --variant=minbase "${include[@]}" "$SUITE" "$root" "$mirror" \
            > "$work/debootstrap.log" 2>&1; then
        tail -n 30 "$work/debootstrap.log" >&2
        echo "fresh-machine check: debootstrap failed" >&2
        exit 2
    fi
    echo "   done in $((SECONDS - start)) s"
    prepare_root "$root" "$sources" "$check_valid_until" "$as"
    mount_root_filesystems "$root"

    local home=/root
    [ "$as" = user ] && home=/home/$USER_NAME
    mkdir "$root$home/talvanir"
    tar -x -f "$work/checkout.tar" -C "$root$home/talvanir"
    [ "$as" = user ] && chroot "$root" chown -R "$USER_NAME:$USER_NAME" "$home/talvanir"

    local run_as=() name=root path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    if [ "$as" = user ]; then
        run_as=(setpriv "--reuid=$USER_NAME" "--regid=$USER_NAME" --init-groups --)
        name=$USER_NAME
        path=/usr/local/bin:/usr/bin:/bin
    fi
    echo "== tools/test.sh $* (as $as, in $home/talvanir)"
    start=$SECONDS
    local status=0
    # A login's plain environment; the system bus address leads nowhere.
    chroot "$root" "${run_as[@]}" env -i HOME="$home" USER="$name" LOGNAME="$name" \
        SHELL=/bin/bash PATH="$path" LANG=C.UTF-8 TERM=dumb \
        DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent \
        bash -c 'cd ~/talvanir && exec tools/test.sh "$@" </dev/null' test.sh "$@" || status=$?
    echo "   tools/test.sh ended with status $status after $((SECONDS - start)) s"
    if [ "$status" -ne 0 ]; then
        local log=$root$home/talvanir/build/Testing/Temporary/LastTest.log
        [ -f "$log" ] && cp "$log" "$work/LastTest.log"
    fi
    exit "$status"
}

# --- on this machine -----------------------------------------------------------------------------

# The first URI of an enabled "deb" entry for the suite in this machine's apt sources, in the
# one-line or the deb822 format.
apt_source_uri() {
    local suite=$1 file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        awk -v suite="$suite" '
            $1 == "deb" {
                i = 2
                if ($i ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }
                if ($(i + 1) == suite) { print $i; exit }
            }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk -v suite="$suite" '
            BEGIN { RS = ""; FS = "\n" }
            {
                types = uris = suites = ""; enabled = "yes"
                for (j = 1; j <= NF; j++) {
                    if ($j ~ /^#/ || $j !~ /^[A-Za-z-]+:/) continue
                    key = tolower(substr($j, 1, index($j, ":") - 1))
                    value = substr($j, index($j, ":") + 1)
                    if (key == "types") types = value
                    else if (key == "uris") uris = value
                    else if (key == "suites") suites = value
                    else if (key == "enabled") enabled = tolower(value)
                }
                if (enabled ~ /no/ || (" " types " ") !~ /[ \t]deb[ \t]/) next
                if ((" " suites " ") !~ ("[ \t]" suite "[ \t]")) next
                split(uris, list, /[ \t]+/)
                for (k = 1; k in list; k++) if (list[k] != "") { print list[k]; exit }
            }' "$file"
    done
}

main() {
    local as=user base=${TMPDIR:-/tmp} mirror="" rev=HEAD
    # Global: the exit trap needs them after main has returned.
    keep=0 work="" inner=""
    while [ $# -gt 0 ]; do
        case $1 in
            --as-root) as=root ;;
            --keep) keep=1 ;;
            --dir) base=$2; shift ;;
            --mirror) mirror=$2; shift ;;
            --rev) rev=$2; shift ;;
            --) shift; break ;;
            -h|--help) usage; exit 0 ;;
            *) usage >&2; exit 2 ;;
        esac
        shift
    done
    if [ "$(id -u)" -ne 0 ]; then
        echo "fresh-machine check: needs root (debootstrap, chroot and namespaces)." >&2
        exit 2
    fi
    local self
    self=$(realpath "$0")
    cd "$(dirname "$self")/.."
    . tools/common.sh
    command -v debootstrap >/dev/null || ensure_packages debootstrap

    local sources="" suite uri
    for suite in "$SUITE" "$SUITE-updates" "$SUITE-security"; do
        uri=$(apt_source_uri "$suite" | head -n 1)
        [ "$suite" = "$SUITE" ] && [ -n "$mirror" ] && uri=$mirror
        [ -n "$uri" ] && sources+="deb $uri $suite main"$'\n'
        [ "$suite" = "$SUITE" ] && mirror=$uri
    done
    if [ -z "$mirror" ]; then
        echo "fresh-machine check: no $SUITE archive in the apt sources; give --mirror URL." >&2
        exit 2
    fi
    local check_valid_until
    check_valid_until=$(apt-config dump Acquire::Check-Valid-Until |
                        awk -F'"' 'NR == 1 { print $2 }')

    local commit
    commit=$(git rev-parse --verify "$rev^{commit}")
    mkdir -p "$base"
    work=$(mktemp -d "$(realpath "$base")/talvanir-fresh.XXXXXX")
    cleanup() {
        # Mounts are made in a private namespace and vanish with it; this only makes sure.
        local target
        while read -r target; do
            umount -l "$target" 2>/dev/null || true
        done < <(awk -v r="$work/" 'index($5, r) == 1 { print $5 }' /proc/self/mountinfo | sort -r)
        if [ "$keep" -eq 1 ]; then
            echo "The root is kept in $work/root"
        else
            rm -rf --one-file-system "$work"
        fi
    }
    trap cleanup EXIT
    git archive --format=tar -o "$work/checkout.tar" "$commit"

    echo "Fresh-machine check of $commit ($(git log -1 --format=%s "$commit")) in $work"
    local start=$SECONDS status=0
    # In the background, so that an interruption is handled at once: unshare ignores SIGTERM
    # while it waits, but when it is killed, --kill-child takes the whole namespace with it.
    "${NO_CLOCK[@]}" unshare --mount --pid --ipc --uts --fork --kill-child --mount-proc \
        --propagation private -- bash "$self" --inside "$work" "$mirror" "$sources" \
        "${check_valid_until:-true}" "$as" "$@" &
    inner=$!
    interrupted() {
        kill -KILL "$inner" 2>/dev/null
        wait "$inner" || true
        echo "fresh-machine check: interrupted"
        exit 130
    }
    trap interrupted HUP INT TERM
    wait "$inner" || status=$?
    trap - HUP INT TERM
    local took=$((SECONDS - start))
    if [ "$status" -eq 0 ]; then
        echo "fresh-machine check: GREEN at the first run ($((took / 60)) min $((took % 60)) s)"
    else
        if [ -f "$work/LastTest.log" ]; then
            local kept
            kept=$base/talvanir-fresh-LastTest.$(date +%Y%m%d-%H%M%S).log
            cp "$work/LastTest.log" "$kept"
            echo "The failed run's test log: $kept"
        fi
        echo "fresh-machine check: FAILED with status $status ($((took / 60)) min $((took % 60)) s)"
    fi
    exit "$status"
}

if [ "${1:-}" = --inside ]; then
    shift
    inside "$@"
fi
main "$@"
