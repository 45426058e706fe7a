#!/usr/bin/env bash
# Builds two Debian packages of this tree (an older version and this one)
# with scripts/package.sh, installs the older one into this machine with
# apt-get, uses it as users of the practice's group (the client creates the
# database, the generator prints a record into a PDF file, a user outside the
# group is turned away), upgrades it with apt-get as the README says, runs
# the scheduled backup of the upgraded programs, removes and purges the
# package, and removes what this test made.
#
# It runs only where Velmo was never installed: no package velmo, no
# /etc/velmo, no /var/lib/velmo, no group velmo (else: skipped, with the
# reason). Everything it makes (package, users, group, folders) is listed in
# a state file as it appears, and only that is removed: at the end, on a
# failure, on INT/TERM, and, when a run was killed before it could clean up
# (a time limit), at the start of the next run, as long as the items are
# still the ones this test made (the same uid, gid and folder) and the
# records are the test's own (their checksum is one this test noted).
#
# Usage: test-package.sh BUILD_DIR. Ends with 77 (skipped) and the reason
# when it cannot run here.
#
# For the guard's own test only (packaging/test-package-guard.sh):
# VELMO_PKGTEST_ETC, VELMO_PKGTEST_VAR and VELMO_PKGTEST_STATE put stand-ins
# in the places of /etc/velmo, /var/lib/velmo and the state file; with any
# of them set, the test only does its checks and clean-up of a killed run,
# and never installs anything.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
t0=$SECONDS

etc_dir=${VELMO_PKGTEST_ETC:-/etc/velmo}
var_dir=${VELMO_PKGTEST_VAR:-/var/lib/velmo}
state=${VELMO_PKGTEST_STATE:-/var/tmp/velmo-package-test.state}
guard_only=0
if [ -n "${VELMO_PKGTEST_ETC:-}${VELMO_PKGTEST_VAR:-}${VELMO_PKGTEST_STATE:-}" ]; then guard_only=1; fi

users=(velmopkgtest1 velmopkgtest2 velmopkgtest3)
db=$var_dir/Data/Adata.db
conf=$etc_dir/Velmo.conf
work=""
client=""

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
step() { echo "== $* ($((SECONDS - t0)) s)"; }

installed() {
    case "$(dpkg-query -W -f='${db:Status-Abbrev}' velmo 2>/dev/null || true)" in
    un* | pn* | "") return 1 ;;
    *) return 0 ;;
    esac
}
inode() { stat -c '%d:%i' "$1" 2>/dev/null || echo none; }
sum_of() { if [ -e "$1" ]; then sha256sum <"$1" | cut -d' ' -f1; else echo none; fi; }

# --- the state file: one item a line, "KIND NAME ID" -----------------------
note() { # note KIND NAME ID: this run made it (ID: uid, gid, dev:inode, "-")
    printf '%s %s %s\n' "$1" "$2" "$3" >>"$state"
    sync "$state" 2>/dev/null || true
}
note_records() { # the records as this test left them: their checksum is ours
    if [ -e "$db" ]; then note records "$db" "$(sum_of "$db")"; fi
}
noted() { # noted KIND NAME: the ID noted for it, or nothing
    [ -f "$state" ] && awk -v k="$1" -v n="$2" '$1 == k && $2 == n { id = $3 } END { if (id != "") print id }' "$state"
}

# Removes what the state file lists, item by item, where it is still the one
# this test made. With "stale" (a killed run's file), the records must also
# be ones the test noted, or nothing at all is removed.
clean_from_state() {
    local mode=$1 kind name id gid
    [ -f "$state" ] || return 0
    if [ "$mode" = stale ] && [ -e "$db" ] && [ "$(noted package velmo)" = made ]; then
        if ! grep -qx "records $db $(sum_of "$db")" "$state"; then
            echo "The records in $db are not as this test left them: they may be someone's. Nothing is removed;" >&2
            echo "see $state for what an earlier run of this test made." >&2
            return 1
        fi
    fi
    gid=$(getent group velmo | cut -d: -f3 || true)
    if [ "$(noted package velmo)" = made ] && installed; then
        # The package is the test's while the group is (or none was noted yet).
        if [ -z "$(noted group velmo)" ] || [ "$(noted group velmo)" = "$gid" ]; then
            dpkg --purge velmo >/dev/null 2>&1 || true
        fi
    fi
    while read -r kind name id; do
        case "$kind" in
        user)
            if [ "$(id -u "$name" 2>/dev/null || true)" = "$id" ]; then
                for pid in $(pgrep -u "$id" || true); do kill -KILL "$pid" 2>/dev/null || true; done
                for _ in $(seq 50); do pgrep -u "$id" >/dev/null || break; sleep 0.1; done
                userdel "$name" 2>/dev/null || true
            fi
            ;;
        esac
    done <"$state"
    while read -r kind name id; do
        case "$kind" in
        group) if [ "$(getent group "$name" | cut -d: -f3 || true)" = "$id" ]; then groupdel "$name" 2>/dev/null || true; fi ;;
        dir) if [ -d "$name" ] && [ "$(inode "$name")" = "$id" ]; then rm -rf --one-file-system "$name"; fi ;;
        work) case "$name" in /tmp/velmo-pkgtest.*) rm -rf --one-file-system "$name" ;; esac ;;
        esac
    done <"$state"
    # What is gone, or no longer this test's, is forgotten.
    local left=0
    while read -r kind name id; do
        case "$kind" in
        user) if [ "$(id -u "$name" 2>/dev/null || true)" = "$id" ]; then left=1; fi ;;
        group) if [ "$(getent group "$name" | cut -d: -f3 || true)" = "$id" ]; then left=1; fi ;;
        dir) if [ -d "$name" ] && [ "$(inode "$name")" = "$id" ]; then left=1; fi ;;
        package) if installed; then left=1; fi ;;
        esac
    done <"$state"
    if [ "$left" -eq 0 ]; then rm -f "$state"; else echo "Not everything this test made could be removed: see $state" >&2; fi
}

cleanup() {
    if [ -n "$client" ]; then
        kill "$client" 2>/dev/null || true
        wait "$client" 2>/dev/null || true
        client=""
    fi
    clean_from_state now || true
}

# --- may this test run here? ----------------------------------------------
if [ -f "$state" ]; then
    [ "$(id -u)" -eq 0 ] || skip "an earlier run left $state, and only root may remove what it lists"
    echo "An earlier run of this test did not finish: removing what it made, as $state lists it."
    clean_from_state stale || skip "an earlier run's leftovers are not all the test's; nothing was touched"
    [ ! -f "$state" ] || skip "what an earlier run made could not all be removed (see $state)"
fi
if installed; then skip "the package velmo is installed here (or its settings are kept); this test never touches it"; fi
for place in "$etc_dir" "$var_dir"; do
    if [ -e "$place" ]; then skip "$place exists: Velmo is or was installed here, and this test never touches its records or settings"; fi
done
if getent group velmo >/dev/null; then skip "the group velmo exists: Velmo is or was installed here"; fi
for u in "${users[@]}" velmo-backup; do
    if id "$u" >/dev/null 2>&1; then skip "the user $u exists already"; fi
done
if [ "$guard_only" -eq 1 ]; then skip "stand-in places given (VELMO_PKGTEST_*): checked the guard only"; fi
[ "$(id -u)" -eq 0 ] || skip "installing a package into the machine needs root"
for tool in dpkg dpkg-query dpkg-buildpackage apt-get useradd userdel groupdel setpriv runuser sqlcipher pdftotext \
    sha256sum lintian ucfq readelf; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done

trap cleanup EXIT
trap 'exit 130' INT TERM HUP
work=$(mktemp -d /tmp/velmo-pkgtest.XXXXXX)
note work "$work" -
chmod 755 "$work"

# --- two builds of this tree ----------------------------------------------
new_version=$(cd "$src" && cmake -P cmake/Version.cmake)
# What administrators have installed: every build before versions were counted.
old_version=2.0
expect "$old_version orders before $new_version" dpkg --compare-versions "$old_version" lt "$new_version"
build() { # build VERSION DIR SECONDS: at most that long
    (cd "$src" && VELMO_VERSION_OVERRIDE=$1 VELMO_DEB_OUT=$2 timeout --kill-after=30 "$3" scripts/package.sh) \
        >"$work/package-$1.log" 2>&1 || {
        tail -n 40 "$work/package-$1.log"
        fail "scripts/package.sh could not build version $1"
    }
}
step "building the package $new_version"
build "$new_version" "$work/new" 1500
step "building the package $old_version of the same tree"
build "$old_version" "$work/old" 900
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
new_deb=$work/new/velmo_${new_version}_$arch.deb
old_deb=$work/old/velmo_${old_version}_$arch.deb
for deb in "$new_deb" "$old_deb"; do expect "$deb was built" test -f "$deb"; done
chmod 644 "$new_deb" "$old_deb"

step "lintian"
# Errors and warnings fail the test; what is accepted is in
# debian/velmo.lintian-overrides, with the reason.
timeout 600 lintian --fail-on error,warning "$new_deb" >"$work/lintian.log" 2>&1 || {
    cat "$work/lintian.log"
    fail "lintian reports errors or warnings"
}

apt_install() { # apt_install WHAT: as an administrator does
    DEBIAN_FRONTEND=noninteractive timeout 600 apt-get install -y -q --no-install-recommends \
        -o DPkg::Lock::Timeout=120 "$1" >"$work/apt.log" 2>&1 || {
        cat "$work/apt.log"
        fail "apt-get could not install $1"
    }
}
note_installation() { # what the package made, with the ids it got
    if [ -z "$(noted group velmo)" ] && getent group velmo >/dev/null; then
        note group velmo "$(getent group velmo | cut -d: -f3)"
    fi
    if [ -z "$(noted user velmo-backup)" ] && id velmo-backup >/dev/null 2>&1; then
        note user velmo-backup "$(id -u velmo-backup)"
    fi
    for d in "$var_dir" "$etc_dir"; do
        if [ -d "$d" ] && [ "$(noted dir "$d")" != "$(inode "$d")" ]; then note dir "$d" "$(inode "$d")"; fi
    done
}

step "installing the older package $old_version with apt-get"
note package velmo made
apt_install "$old_deb"
note_installation
expect "the older version is installed" test "$(dpkg-query -W -f='${Version}' velmo)" = "$old_version"
for f in /usr/bin/velmo /usr/lib/velmo/VelmoClien /usr/lib/velmo/Tessaro /usr/lib/velmo/Installed.conf \
    /usr/share/applications/velmo.desktop /usr/share/icons/hicolor/256x256/apps/velmo.png \
    /usr/share/doc/velmo/使用说明书.html /usr/lib/velmo/使用说明书.html /usr/share/doc/velmo/copyright \
    /usr/share/man/man1/velmo.1.gz /usr/share/metainfo/internal.velmo.Velmo.metainfo.xml \
    /lib/systemd/system/velmo-backup.service /lib/systemd/system/velmo-backup.timer; do
    expect "$f is installed" test -f "$f"
done
if ldd /usr/lib/velmo/VelmoClien /usr/lib/velmo/Tessaro | grep -q "not found"; then
    fail "a library of the installed programs is missing"
fi
# The switches that let a test drive a program (message boxes answered into a
# file) are in the test copies only, never in what a user installs.
if grep -q VELMO_TEST_ /usr/lib/velmo/VelmoClien /usr/lib/velmo/Tessaro; then
    fail "the installed programs carry test switches"
fi
# Built with Debian's hardening: read-only relocations bound at start, and
# the checked variants of the C library's string functions.
for p in /usr/lib/velmo/VelmoClien /usr/lib/velmo/Tessaro; do
    expect "$p has read-only relocations" grep -q GNU_RELRO <(readelf -lW "$p")
    expect "$p binds at start (bindnow)" grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <(readelf -dW "$p")
    expect "$p is position-independent" grep -q 'DYN (Position-Independent Executable' <(readelf -hW "$p")
done
expect "VelmoClien uses the fortified functions" grep -q '__[a-z_]*_chk' <(readelf -sW --dyn-syms /usr/lib/velmo/VelmoClien)
expect "the group velmo exists" getent group velmo >/dev/null
expect "/var/lib/velmo is root:velmo 2770" test "$(stat -c '%a %U %G' "$var_dir")" = "2770 root velmo"
expect "/var/lib/velmo/Data is root:velmo 2770" test "$(stat -c '%a %U %G' "$var_dir/Data")" = "2770 root velmo"
expect "$conf is root:velmo 0640" test "$(stat -c '%a %U %G' "$conf")" = "640 root velmo"
expect "$conf is the package's (ucf)" grep -q "^$conf:velmo:" <(ucfq --with-colons "$conf")
key=$(sed -n 's/^Password=//p' "$conf")
expect "$conf holds a database key of its own" test ${#key} -eq 24
expect "the backup user is a system user in velmo without a login" \
    test "$(getent passwd velmo-backup | cut -d: -f6,7)" = "/var/lib/velmo:/usr/sbin/nologin"
expect "the backup user is in velmo" test "$(id -gn velmo-backup)" = velmo
expect "the scheduled backup is off until the administrator switches it on" \
    test ! -e /etc/systemd/system/timers.target.wants/velmo-backup.timer
expect "velmo --version names the older version" test "$(runuser -u nobody -- /usr/bin/velmo --version)" = "VelmoClien $old_version"

for u in "${users[@]}"; do
    # The third is a user of the machine, not of the practice.
    groups=(-G velmo)
    if [ "$u" = "${users[2]}" ]; then groups=(); fi
    useradd -M -N "${groups[@]}" -d "$work/$u" -s /usr/sbin/nologin "$u"
    note user "$u" "$(id -u "$u")"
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
wait_for() { # wait_for SECONDS COMMAND...: until the command succeeds, while the client runs
    local limit=$1
    shift
    for _ in $(seq $((limit * 10))); do
        if "$@"; then return 0; fi
        kill -0 "$client" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
stop_client() {
    kill "$client" 2>/dev/null || true
    wait "$client" 2>/dev/null || true
    client=""
}

step "the first user starts the installed client"
u1=${users[0]}
launcher="$work/$u1/Desktop/Velmo心理档案管理系统2.0.desktop"
as_user "$u1" /usr/bin/velmo >"$work/client.log" 2>&1 &
client=$!
wait_for 120 test -s "$db" -a -s "$launcher" || true
kill -0 "$client" 2>/dev/null || {
    cat "$work/client.log"
    fail "the installed client ended by itself"
}
stop_client
note_records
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

step "a user outside the group is told what to do, and the client stops there"
u3=${users[2]}
db_sum=$(sum_of "$db")
as_user "$u3" /usr/bin/velmo >"$work/outsider.log" 2>&1 &
client=$!
told="您的账户不在 velmo 组中，无法打开档案数据库。请管理员执行：sudo adduser $u3 velmo，然后重新登录系统。"
# The program's box waits for a click on the offscreen screen; the same
# words are on its standard error.
wait_for 60 grep -qF "$told" "$work/outsider.log" || {
    cat "$work/outsider.log"
    fail "the user outside the group was not told to be added to velmo"
}
stop_client
expect "the outsider was told once" test "$(grep -cF "$told" "$work/outsider.log")" -eq 1
expect "the outsider left the records alone" test "$(sum_of "$db")" = "$db_sum"

step "the second user stores a record and prints it through the installed generator"
u2=${users[1]}
sql() { # sql USER: runs standard input on the records as USER
    (as_user "$1" sqlcipher -bail "$db") >"$work/sql.log" 2>&1 <<<"PRAGMA key = '$key';
PRAGMA cipher_page_size = 4096;
$(cat)" || {
        cat "$work/sql.log"
        return 1
    }
    # sqlcipher answers the key with "ok".
    sed -i '/^ok$/d' "$work/sql.log"
}
# The job's row names the account it was written for, as the client writes
# it: the generator prints only for an account that may print the record.
sql "$u2" <<'SQL' || fail "a second member of the group cannot write the database"
INSERT INTO "005_ZiZiXindangZnXiangXi_SJB" (I_BianBho, C_MingCheng, C_XingMing, C_XingBie, I_NianLing, C_ZiXunJiLu1, D_RiQi)
VALUES ('2026121401', '咨询记录：000001', '包测试', '女', '30', 'PACKAGECHECK', '2026-12-14');
INSERT INTO "003_CaoZuoYuanGong_SJB" (I_YuanGongID, C_XingMing, C_JueSe, I_TingYong, I_GengGaiMiMa)
SELECT 'CZ001', '包测试管理员', '管理员', '0', '0'
WHERE NOT EXISTS (SELECT 1 FROM "003_CaoZuoYuanGong_SJB" WHERE I_YuanGongID = 'CZ001');
INSERT INTO "008_ZiXunDangAnLinShi_SJB" (I_BianBho, I_RenWuID, I_YuanGongID, T_ShiJian)
VALUES ('2026121401', 'packagecheckjob', 'CZ001', strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'));
SQL
note_records
mkdir -m 700 "$work/$u2/out" "$work/$u2/.config" "$work/$u2/.config/velmo"
printf '[DengLuXinZi]\r\nZhangHao=\r\n[CanShu]\r\nGongNeng=003\r\nShuJuID=2026121401\r\nRenWuID=packagecheckjob\r\n' >"$work/$u2/.config/velmo/PeiZhi.ini"
chown -R "$u2" "$work/$u2"
pdf="$work/$u2/out/printed.pdf"
printf '[Print]\nPdfFile=%s\n' "$pdf" >>"$conf"
(as_user "$u2" sh -c 'cd "$HOME/.config/velmo" && exec timeout 120 /usr/lib/velmo/Tessaro') >"$work/tessaro.log" 2>&1 || {
    cat "$work/tessaro.log"
    fail "the installed generator did not finish its print job"
}
note_records
expect "the generator printed into $pdf" test -s "$pdf"
expect "the printed record is the stored one" grep -q PACKAGECHECK <(pdftotext "$pdf" -)
expect "$db keeps its modes" test "$(stat -c '%a %G' "$db")" = "660 velmo"
for side in "$db-wal" "$db-shm"; do
    if [ -e "$side" ]; then expect "$side is shared like the database" test "$(stat -c '%a %G' "$side")" = "660 velmo"; fi
done

step "the records become those of an older program (schema 8)"
# What this proves: the upgraded programs find a database of the schema
# before theirs and bring it up to date without losing a record. The older
# package is this tree's code, so the older schema is made by hand: the
# signature and addendum tables of schema 9 go (schema 10 adds nothing to
# an embedded database), and the version says 8.
schema_new=$(sed -n 's/^constexpr int kSchemaVersion = \([0-9]*\);.*/\1/p' "$src/shared/Schema.h")
[ -n "$schema_new" ] || fail "the schema version of this tree cannot be read from shared/Schema.h"
sql "$u2" <<'SQL' || fail "the schema could not be set back"
DROP TABLE RecordAddendum;
DROP TABLE RecordSignature;
UPDATE VelmoSchema SET Version = 8;
SQL
note_records

step "upgrading to $new_version with apt-get, as the README says"
db_sum=$(sum_of "$db")
conf_sum=$(sum_of "$conf")
data_modes=$(stat -c '%a %U %G' "$var_dir" "$var_dir/Data" "$db")
apt_install "$new_deb"
note_installation
expect "apt-get upgraded the package" grep -q "^1 upgraded" "$work/apt.log"
expect "the new version is installed" test "$(dpkg-query -W -f='${Version}' velmo)" = "$new_version"
expect "the new programs run: velmo --version names $new_version" \
    test "$(as_user "$u1" /usr/bin/velmo --version)" = "VelmoClien $new_version"
expect "an upgrade leaves the records alone" test "$(sum_of "$db")" = "$db_sum"
expect "an upgrade leaves the administrator's settings alone" test "$(sum_of "$conf")" = "$conf_sum"
expect "an upgrade leaves the modes alone" test "$(stat -c '%a %U %G' "$var_dir" "$var_dir/Data" "$db")" = "$data_modes"

step "the upgraded client opens the records of the older schema"
backups=$var_dir/Data/Backup
schema_now() {
    sql "$u2" <<<"SELECT MAX(Version) FROM VelmoSchema;" >/dev/null && test "$(cat "$work/sql.log")" = "$1"
}
as_user "$u1" /usr/bin/velmo >"$work/client.log" 2>&1 &
client=$!
wait_for 180 schema_now "$schema_new" || {
    cat "$work/client.log"
    fail "the upgraded client did not bring the records to schema $schema_new"
}
stop_client
note_records
sql "$u2" <<'SQL' || fail "the upgraded records cannot be read"
SELECT C_ZiXunJiLu1 FROM "005_ZiZiXindangZnXiangXi_SJB" WHERE I_BianBho = '2026121401';
SQL
expect "the record survived the upgrade" test "$(cat "$work/sql.log")" = PACKAGECHECK
verified_notes() { # the notes of verified backups of a kind
    grep -lE '"kind": *"'"$1"'"' "$backups"/*.json 2>/dev/null | xargs -r grep -lE '"verified": *true' || true
}
# The client wrote a verified backup of the database before it migrated it.
expect "a verified pre-upgrade backup was written before the migration" test -n "$(verified_notes pre-upgrade)"

step "the scheduled backup runs once"
unit=/lib/systemd/system/velmo-backup.service
if [ -d /run/systemd/system ]; then
    echo "   (systemd runs this machine: systemctl start velmo-backup.service)"
    timeout 600 systemctl start velmo-backup.service || {
        journalctl -u velmo-backup.service --no-pager -n 20 || true
        fail "velmo-backup.service failed"
    }
else
    # No systemd here (a container): the unit's command, as the unit's user,
    # group and folder say.
    exec_line=$(sed -n 's/^ExecStart=//p' "$unit")
    run_as=$(sed -n 's/^User=//p' "$unit")
    run_group=$(sed -n 's/^Group=//p' "$unit")
    run_dir=$(sed -n 's/^WorkingDirectory=//p' "$unit")
    echo "   (no systemd in this machine: runuser -u $run_as -g $run_group -- $exec_line, in $run_dir)"
    read -r -a exec_words <<<"$exec_line"
    (cd "$run_dir" && umask 0007 && timeout 600 runuser -u "$run_as" -g "$run_group" -- env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
        "${exec_words[@]}") >"$work/backup.log" 2>&1 || {
        cat "$work/backup.log"
        fail "the scheduled backup failed"
    }
    cat "$work/backup.log"
fi
note_records
scheduled=$(verified_notes scheduled | head -n 1)
expect "a verified scheduled backup appeared in $backups" test -n "$scheduled"
expect "its backup file is there" test -s "${scheduled%.json}"
expect "the backup is the group's, 0660" test "$(stat -c '%a %U %G' "${scheduled%.json}")" = "660 velmo-backup velmo"

step "removing the package"
db_sum=$(sum_of "$db")
conf_sum=$(sum_of "$conf")
DEBIAN_FRONTEND=noninteractive timeout 600 apt-get remove -y -q -o DPkg::Lock::Timeout=120 velmo >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    fail "apt-get could not remove the package"
}
for f in /usr/bin/velmo /usr/lib/velmo /usr/share/applications/velmo.desktop /usr/share/icons/hicolor/256x256/apps/velmo.png \
    /lib/systemd/system/velmo-backup.timer; do
    expect "$f is gone" test ! -e "$f"
done
expect "the records are kept" test "$(sum_of "$db")" = "$db_sum"
expect "the settings are kept" test "$(sum_of "$conf")" = "$conf_sum"

step "purging the package"
dpkg --purge velmo >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    fail "dpkg could not purge the package"
}
expect "purge removes /etc/velmo" test ! -e "$etc_dir"
expect "purge makes ucf forget the settings" test -z "$(ucfq --with-colons "$conf" | cut -d: -f2)"
expect "purge keeps the records" test "$(sum_of "$db")" = "$db_sum"
expect "purge keeps the key of the kept records" test "$(sum_of "$var_dir/Velmo.conf.purged")" = "$conf_sum"

step "installing again after the purge"
apt_install "$new_deb"
note_installation
expect "the settings that open the kept records come back" test "$(sum_of "$conf")" = "$conf_sum"
expect "... with their modes" test "$(stat -c '%a %U %G' "$conf")" = "640 root velmo"
expect "the records are untouched" test "$(sum_of "$db")" = "$db_sum"

cleanup
trap - EXIT
for gone in "$var_dir" "$etc_dir" /usr/lib/velmo "$work" "$state"; do
    expect "$gone is gone afterwards" test ! -e "$gone"
done
if getent group velmo >/dev/null || id velmo-backup >/dev/null 2>&1 || installed; then
    fail "the group, the backup user or the package is left behind"
fi
echo "package test passed in $((SECONDS - t0)) s"
