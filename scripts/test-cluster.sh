#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests, on the loopback only.
#
#   scripts/test-cluster.sh start DIR   makes and starts a cluster in DIR (which must not exist) and
#                                       prints the PELLORA_TEST_PG_* settings the tests read
#   scripts/test-cluster.sh stop DIR    stops it and removes DIR
#
# The server refuses to run as root: when run as root, the cluster belongs to the package's own
# unprivileged user "postgres". The tests' user "pellora" logs in with a password (scram-sha-256).
set -euo pipefail
action="${1:-}"
dir="${2:-}"
[ -n "$action" ] && [ -n "$dir" ] || {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}
bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
[ -x "$bin/initdb" ] || {
    echo "$0: PostgreSQL's server programs (package postgresql) are not installed" >&2
    exit 1
}
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

case "$action" in
start)
    [ ! -e "$dir" ] || {
        echo "$0: $dir already exists" >&2
        exit 1
    }
    mkdir -p "$dir"
    [ "$(id -u)" -ne 0 ] || chown postgres: "$dir"
    password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
    printf '%s\n' "$password" >"$dir/.pw"
    [ "$(id -u)" -ne 0 ] || chown postgres: "$dir/.pw"
    as_owner "$bin/initdb" -D "$dir/data" -U pellora --pwfile="$dir/.pw" --auth=scram-sha-256 \
        -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
    rm -f "$dir/.pw"
    # Laid out as Debian's clusters are: a folder of settings files read after postgresql.conf.
    as_owner mkdir "$dir/data/conf.d"
    printf "include_dir = 'conf.d'\n" | as_owner tee -a "$dir/data/postgresql.conf" >/dev/null
    # A loopback port that is free: a few tries from a random one.
    started=""
    for _ in 1 2 3 4 5; do
        port=$((20000 + RANDOM % 30000))
        if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
            -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories='$dir' -c fsync=off" \
            start >/dev/null 2>&1; then
            started=yes
            break
        fi
    done
    [ -n "$started" ] || {
        echo "$0: the test cluster did not start; see $dir/server.log" >&2
        exit 1
    }
    PGPASSWORD="$password" "$bin/createdb" -h 127.0.0.1 -p "$port" -U pellora pellora_test
    echo "PELLORA_TEST_PG_HOST=127.0.0.1"
    echo "PELLORA_TEST_PG_PORT=$port"
    echo "PELLORA_TEST_PG_USER=pellora"
    echo "PELLORA_TEST_PG_PASSWORD=$password"
    echo "PELLORA_TEST_PG_DATABASE=pellora_test"
    echo "PELLORA_TEST_PG_BIN=$bin"
    ;;
stop)
    [ -d "$dir/data" ] && as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
