#!/usr/bin/env bash
# Builds the Debian package of a built tree, installs it into this machine
# with apt, uses it as two users of the practice's group (the client creates
# the database, the generator prints a record into a PDF file), removes it,
# purges it, and leaves the machine as it was, also when a step fails.
# Usage: test-package.sh BUILD_DIR. Ends with 77 (skipped) and the reason
# when it cannot run here.
set -euo pipefail
build=$(cd "$1" && pwd)
t0=$SECONDS

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
expect() { # expect WHAT COMMAND...: the command must succeed
    local what=$1
    shift
    "$@" || fail "$what"
}

[ "$(id -u)" -eq 0 ] || skip "installing a package into the machine needs root"
for tool in dpkg dpkg-query apt-get cpack useradd userdel groupdel setpriv sqlcipher pdftotext sha256sum; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done

users=(velmopkgtest1 velmopkgtest2)
db=/var/lib/velmo/Data/Adata.db
conf=/etc/velmo/Velmo.conf
# Present while this test owns the machine's Velmo package, group and folders:
# a run that was killed before it could clean up is cleaned up by the next.
stamp=/var/tmp/velmo-package-test.stamp
work=""
client=""

installed() {
    case "$(dpkg-query -W -f='${db:Status-Abbrev}' velmo 2>/dev/null || true)" in
    un* | "") return 1 ;;
    *) return 0 ;;
    esac
}

cleanup() {
    if [ -n "$client" ]; then
        kill "$client" 2>/dev/null || true
        wait "$client" 2>/dev/null || true
        client=""
    fi
    if installed; then
        dpkg --purge velmo >/dev/null 2>&1 || true
    fi
    for u in "${users[@]}"; do
        if id "$u" >/dev/null 2>&1; then
            # Only this test runs programs as its throw-away users.
            for pid in $(pgrep -u "$u" || true); do kill -KILL "$pid" 2>/dev/null || true; done
            sleep 0.2
            userdel "$u" 2>/dev/null || true
        fi
    done
    if getent group velmo >/dev/null; then groupdel velmo 2>/dev/null || true; fi
    rm -rf /var/lib/velmo /etc/velmo
    if [ -n "$work" ]; then rm -rf "$work"; fi
    # The next run cleans up again while something is left.
    if ! id "${users[0]}" >/dev/null 2>&1 && ! id "${users[1]}" >/dev/null 2>&1 && ! getent group velmo >/dev/null &&
        ! installed; then
        rm -f "$stamp"
    fi
}

if [ -e "$stamp" ]; then
    echo "An earlier run of this test did not finish: removing what it left."
    cleanup
else
    if installed || [ -e /var/lib/velmo ] || [ -e /etc/velmo ] || getent group velmo >/dev/null; then
        skip "Velmo is installed here or has left its records or group behind (package velmo, /var/lib/velmo, /etc/velmo, group velmo); this test would disturb them"
    fi
    for u in "${users[@]}"; do
        if id "$u" >/dev/null 2>&1; then skip "the user $u exists already"; fi
    done
fi
touch "$stamp"
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

work=$(mktemp -d /tmp/velmo-pkgtest.XXXXXX)
chmod 755 "$work"

echo "== building the package"
rm -rf "$build/deb"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log"
    fail "cpack could not build the package"
}
debs=("$build"/deb/velmo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single velmo_*.deb"
deb="$work/$(basename "${debs[0]}")"
cp "${debs[0]}" "$deb"
chmod 644 "$deb"
if command -v lintian >/dev/null; then
    # Errors fail the test; the one warning left is for uploads to Debian's
    # archive (initial-upload-closes-no-bugs).
    lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || {
        cat "$work/lintian.log"
        fail "lintian reports errors"
    }
fi

echo "== installing $(basename "$deb") with apt-get"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=120 "$deb" \
    >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    fail "apt-get could not install the package"
}
for f in /usr/bin/velmo /usr/lib/velmo/VelmoClien /usr/lib/velmo/Tessaro /usr/lib/velmo/Installed.conf \
    /usr/share/applications/velmo.desktop /usr/share/icons/hicolor/256x256/apps/velmo.png \
    /usr/share/doc/velmo/使用说明书.html /usr/lib/velmo/使用说明书.html; do
    expect "$f is installed" test -f "$f"
done
if ldd /usr/lib/velmo/VelmoClien /usr/lib/velmo/Tessaro | grep -q "not found"; then
    fail "a library of the installed programs is missing"
fi
expect "the group velmo exists" getent group velmo >/dev/null
expect "/var/lib/velmo is root:velmo 2770" test "$(stat -c '%a %U %G' /var/lib/velmo)" = "2770 root velmo"
expect "/var/lib/velmo/Data is root:velmo 2770" test "$(stat -c '%a %U %G' /var/lib/velmo/Data)" = "2770 root velmo"
expect "$conf is root:velmo 0640" test "$(stat -c '%a %U %G' "$conf")" = "640 root velmo"
key=$(sed -n 's/^Password=//p' "$conf")
expect "$conf holds a database key of its own" test ${#key} -eq 24

for u in "${users[@]}"; do
    useradd -M -N -G velmo -d "$work/$u" -s /usr/sbin/nologin "$u"
    mkdir -p "$work/$u/run"
    chown -R "$u" "$work/$u"
    chmod 700 "$work/$u" "$work/$u/run"
done
as_user() { # as_user USER COMMAND...: becomes the command, in a desktop session's environment, offscreen
    local u=$1
    shift
    exec setpriv --reuid="$u" --regid="$(id -g "$u")" --init-groups \
        env -i PATH=/usr/bin:/bin HOME="$work/$u" XDG_RUNTIME_DIR="$work/$u/run" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$@"
}

echo "== the first user starts the installed client"
u1=${users[0]}
launcher="$work/$u1/Desktop/Velmo心理档案管理系统2.0.desktop"
as_user "$u1" /usr/bin/velmo >"$work/client.log" 2>&1 &
client=$!
for _ in $(seq 600); do # up to a minute on a busy machine
    if [ -s "$db" ] && [ -s "$launcher" ]; then break; fi
    kill -0 "$client" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$client" 2>/dev/null || {
    cat "$work/client.log"
    fail "the installed client ended by itself"
}
kill "$client"
wait "$client" 2>/dev/null || true
client=""
expect "the client created $db" test -s "$db"
expect "$db belongs to the user and the group velmo, 0660" test "$(stat -c '%a %U %G' "$db")" = "660 $u1 velmo"
expect "the user's folder holds PeiZhi.ini" test -f "$work/$u1/.config/velmo/PeiZhi.ini"
expect "the user's folder is private" test "$(stat -c '%a' "$work/$u1/.config/velmo")" = "700"
expect "the desktop launcher starts /usr/bin/velmo" grep -qx 'Exec="/usr/bin/velmo"' "$launcher"
expect "the desktop launcher names the theme's icon" grep -qx 'Icon=velmo' "$launcher"
expect "no menu launcher of the user's own" test ! -e "$work/$u1/.local/share/applications/Velmo心理档案管理系统2.0 .desktop"
if setpriv --reuid=nobody --regid=nogroup --clear-groups test -r "$db"; then
    fail "a user outside the group velmo can read the database"
fi

echo "== the second user stores a record and prints it through the installed generator"
u2=${users[1]}
(as_user "$u2" sqlcipher -bail "$db") >"$work/sql.log" 2>&1 <<SQL || {
PRAGMA key = '$key';
PRAGMA cipher_page_size = 4096;
INSERT INTO "005_ZiZiXindangZnXiangXi_SJB" (I_BianBho, C_MingCheng, C_XingMing, C_XingBie, I_NianLing, C_ZiXunJiLu1, D_RiQi)
VALUES ('2026121401', '咨询记录：000001', '包测试', '女', '30', 'PACKAGECHECK', '2026-12-14');
SQL
    cat "$work/sql.log"
    fail "a second member of the group cannot write the database"
}
mkdir -m 700 "$work/$u2/out" "$work/$u2/.config" "$work/$u2/.config/velmo"
printf '[DengLuXinZi]\r\nZhangHao=\r\n[CanShu]\r\nGongNeng=003\r\nShuJuID=2026121401\r\n' >"$work/$u2/.config/velmo/PeiZhi.ini"
chown -R "$u2" "$work/$u2"
pdf="$work/$u2/out/printed.pdf"
printf '[Print]\nPdfFile=%s\n' "$pdf" >>"$conf"
(as_user "$u2" sh -c 'cd "$HOME/.config/velmo" && exec timeout 120 /usr/lib/velmo/Tessaro') >"$work/tessaro.log" 2>&1 || {
    cat "$work/tessaro.log"
    fail "the installed generator did not finish its print job"
}
expect "the generator printed into $pdf" test -s "$pdf"
expect "the printed record is the stored one" grep -q PACKAGECHECK <(pdftotext "$pdf" -)
expect "$db keeps its modes" test "$(stat -c '%a %G' "$db")" = "660 velmo"
for side in "$db-wal" "$db-shm"; do
    if [ -e "$side" ]; then expect "$side is shared like the database" test "$(stat -c '%a %G' "$side")" = "660 velmo"; fi
done

echo "== upgrading over the installed package"
db_sum=$(sha256sum <"$db")
conf_sum=$(sha256sum <"$conf")
data_modes=$(stat -c '%a %U %G' /var/lib/velmo /var/lib/velmo/Data "$db")
dpkg -i "$deb" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    fail "dpkg could not install the package over itself"
}
expect "an upgrade leaves the records alone" test "$(sha256sum <"$db")" = "$db_sum"
expect "an upgrade leaves the administrator's settings alone" test "$(sha256sum <"$conf")" = "$conf_sum"
expect "an upgrade leaves the modes alone" test "$(stat -c '%a %U %G' /var/lib/velmo /var/lib/velmo/Data "$db")" = "$data_modes"

echo "== removing the package"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q -o DPkg::Lock::Timeout=120 velmo >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    fail "apt-get could not remove the package"
}
for f in /usr/bin/velmo /usr/lib/velmo /usr/share/applications/velmo.desktop /usr/share/icons/hicolor/256x256/apps/velmo.png; do
    expect "$f is gone" test ! -e "$f"
done
expect "the records are kept" test "$(sha256sum <"$db")" = "$db_sum"
expect "the settings are kept" test "$(sha256sum <"$conf")" = "$conf_sum"

echo "== purging the package"
dpkg --purge velmo >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    fail "dpkg could not purge the package"
}
expect "purge removes /etc/velmo" test ! -e /etc/velmo
expect "purge keeps the records" test "$(sha256sum <"$db")" = "$db_sum"
expect "purge keeps the key of the kept records" test "$(sha256sum </var/lib/velmo/Velmo.conf.purged)" = "$conf_sum"

echo "== installing again after the purge"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=120 "$deb" \
    >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    fail "apt-get could not install the package again"
}
expect "the settings that open the kept records come back" test "$(sha256sum <"$conf")" = "$conf_sum"
expect "... with their modes" test "$(stat -c '%a %U %G' "$conf")" = "640 root velmo"
expect "the records are untouched" test "$(sha256sum <"$db")" = "$db_sum"

cleanup
trap - EXIT
for gone in /var/lib/velmo /etc/velmo /usr/lib/velmo; do
    expect "$gone is gone afterwards" test ! -e "$gone"
done
if getent group velmo >/dev/null || installed; then fail "the group or the package is left behind"; fi
echo "package test passed in $((SECONDS - t0)) s"
