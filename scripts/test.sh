#!/usr/bin/env bash
# Installs what is needed, builds, starts a throw-away PostgreSQL server on
# the loopback address, and runs every test with CTest: each database test
# runs on the encrypted SQLite file and on that server. The server and its
# files are removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
PGDIR=$(mktemp -d /tmp/velmo-pg.XXXXXX)
RUN=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres "$PGDIR"
  RUN=(runuser -u postgres --)
fi
PORT=55432
while (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; do PORT=$((PORT + 1)); done
PW=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
printf '%s\n' "$PW" > "$PGDIR/pw"
[ "$(id -u)" -eq 0 ] && chown postgres "$PGDIR/pw"
"${RUN[@]}" "$PGBIN/initdb" -D "$PGDIR/data" -U velmo --pwfile="$PGDIR/pw" --auth=scram-sha-256 -E UTF8 >"$PGDIR/initdb.log"
rm -f "$PGDIR/pw"
stop_pg() {
  "${RUN[@]}" "$PGBIN/pg_ctl" -D "$PGDIR/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$PGDIR"
}
trap stop_pg EXIT
"${RUN[@]}" "$PGBIN/pg_ctl" -D "$PGDIR/data" -l "$PGDIR/server.log" -w start \
  -o "-c listen_addresses=127.0.0.1 -p $PORT -c unix_socket_directories=$PGDIR -c fsync=off" >/dev/null

export VELMO_TEST_PG_HOST=127.0.0.1 VELMO_TEST_PG_PORT=$PORT VELMO_TEST_PG_USER=velmo VELMO_TEST_PG_PASSWORD=$PW
ctest --test-dir build --output-on-failure -j"$(nproc)"
