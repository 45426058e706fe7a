#!/usr/bin/env bash
# The package test (test-package.sh) must never touch an installation it did
# not make. Here it meets stand-ins in a throw-away folder, given through the
# variables that only this test sets (with them, test-package.sh checks and
# cleans up but never installs):
# - a "real" installation (settings in etc/velmo, records in var/lib/velmo):
#   it refuses, names what it found, and changes nothing;
# - as root, the state file of a killed run: it removes what the file lists
#   where it is still the one that run made, and nothing else; and when the
#   records are no longer as that run left them, it removes nothing at all.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d /tmp/velmo-pkgguard.XXXXXX)
trap 'rm -rf "$root"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
listing() { # every file below the stand-in root with its mode, owner and checksum
    (cd "$root" && find . -path ./out -prune -o -printf '%p %m %u %g %s\n' | sort && find . -path ./out -prune -o -type f -exec sha256sum {} + | sort)
}
run() { # run ETC VAR STATE: the package test on stand-ins; its output in $root/out
    set +e
    VELMO_PKGTEST_ETC=$1 VELMO_PKGTEST_VAR=$2 VELMO_PKGTEST_STATE=$3 "$here/test-package.sh" "$root" >"$root/out" 2>&1
    rc=$?
    set -e
    cat "$root/out"
}
# A machine with Velmo of its own, or its group, is refused for that first.
real_velmo=0
if dpkg-query -W -f='${db:Status-Abbrev}' velmo 2>/dev/null | grep -qv '^[up]n' || getent group velmo >/dev/null; then
    real_velmo=1
fi

echo "== a machine with Velmo's settings and records"
mkdir -p "$root/etc/velmo" "$root/var/lib/velmo/Data"
printf '[Database]\nPassword=someone-elses-key\n' >"$root/etc/velmo/Velmo.conf"
head -c 4096 /dev/urandom >"$root/var/lib/velmo/Data/Adata.db"
chmod 640 "$root/etc/velmo/Velmo.conf"
chmod 2770 "$root/var/lib/velmo" "$root/var/lib/velmo/Data"
for gone in "" etc var; do
    case "$gone" in
    etc) mv "$root/etc/velmo" "$root/etc/velmo.away" ;;
    var) mv "$root/etc/velmo.away" "$root/etc/velmo" && mv "$root/var/lib/velmo" "$root/var/lib/velmo.away" ;;
    esac
    before=$(listing)
    run "$root/etc/velmo" "$root/var/lib/velmo" "$root/state"
    [ "$rc" -eq 77 ] || fail "the package test did not refuse (exit $rc)"
    [ "$(listing)" = "$before" ] || fail "the package test changed the stand-in installation"
    [ ! -e "$root/state" ] || fail "the package test started a state file on a machine it refused"
    if [ "$real_velmo" -eq 0 ]; then
        case "$gone" in
        etc) want="$root/var/lib/velmo exists" ;;
        *) want="$root/etc/velmo exists" ;;
        esac
        grep -qF "$want" "$root/out" || fail "the refusal does not say \"$want\""
    fi
done
mv "$root/var/lib/velmo.away" "$root/var/lib/velmo"

if [ "$(id -u)" -ne 0 ]; then
    echo "(a killed run's state file: only root may clean up after one; not tried)"
    echo "package test guard passed"
    exit 0
fi

echo "== a killed run's state file whose records are no longer the test's"
inode() { stat -c '%d:%i' "$1"; }
gid_none=999999
while getent group "$gid_none" >/dev/null; do gid_none=$((gid_none - 1)); done
{
    echo "package velmo made"
    echo "group velmo $gid_none"
    echo "dir $root/var/lib/velmo $(inode "$root/var/lib/velmo")"
    echo "records $root/var/lib/velmo/Data/Adata.db 0000000000000000000000000000000000000000000000000000000000000000"
} >"$root/state"
before=$(listing)
run "$root/etc/velmo" "$root/var/lib/velmo" "$root/state"
[ "$rc" -eq 77 ] || fail "the package test went on over records it did not leave (exit $rc)"
[ "$(listing)" = "$before" ] || fail "the package test removed something although the records are not its own"

echo "== a killed run's state file: what it made goes, what is no longer its own stays"
rm -rf "$root/etc/velmo"
mkdir -p "$root/made/sub" "$root/kept"
echo "made by the killed run" >"$root/made/sub/file"
echo "someone else's, made after the run" >"$root/kept/file"
leftover=$(mktemp -d /tmp/velmo-pkgtest.XXXXXX)
{
    echo "work $leftover -"
    echo "dir $root/made $(inode "$root/made")"
    # The folder the killed run made was removed since; another took its name.
    echo "dir $root/kept 0:0"
    echo "user velmopkgguard-none 4242"
    echo "group velmopkgguard-none $gid_none"
} >"$root/state"
run "$root/etc/velmo" "$root/made.gone" "$root/state"
[ "$rc" -eq 77 ] || fail "the guard-only run did not end as skipped (exit $rc)"
[ ! -e "$root/made" ] || fail "what the killed run made was not removed"
[ ! -e "$leftover" ] || fail "the killed run's work folder was not removed"
[ "$(cat "$root/kept/file")" = "someone else's, made after the run" ] || fail "a folder that was no longer the test's was touched"
[ ! -e "$root/state" ] || fail "the state file stays although everything it lists is gone"
[ -d "$root/var/lib/velmo/Data" ] || fail "the stand-in installation was touched"
echo "package test guard passed"
