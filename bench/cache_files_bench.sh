#!/usr/bin/env bash
# The cache-files download next to `curl --parallel`, both fetching the same folders from a local
# nginx (Debian's package) on 127.0.0.1: 500 files of 1 MiB, then 20 files of 50 MiB.
#   bash bench/cache_files_bench.sh [build dir with -DVELMORA_BUILD_BENCHMARKS=ON]
# Prints one line per run and the ratio of the best Velmora time to the best curl time per folder.
# Runs per folder: VELMORA_BENCH_RUNS (2).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
bin=$build/bench/ui_cache_files_bench
runs=${VELMORA_BENCH_RUNS:-2}
[ -x "$bin" ] || { echo "build $bin first (cmake -DVELMORA_BUILD_BENCHMARKS=ON)" >&2; exit 2; }
command -v nginx >/dev/null || PATH=$PATH:/usr/sbin
command -v nginx >/dev/null || apt-get install -y --no-install-recommends nginx-light >/dev/null

work=$(mktemp -d /tmp/velmora-cache-bench.XXXXXX)
nginx_pid=
cleanup() {
    if [ -n "$nginx_pid" ] && kill -0 "$nginx_pid" 2>/dev/null; then kill "$nginx_pid"; sleep 0.5; fi
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

# The served folders; the content is random so nothing compresses.
mkdir -p "$work/www/repo/small" "$work/www/repo/big" "$work/tmp"
head -c 1M /dev/urandom > "$work/block"
for i in $(seq -w 1 500); do cp "$work/block" "$work/www/repo/small/lib-$i.jar"; done
for i in $(seq -w 1 20); do
    for _ in $(seq 1 50); do cat "$work/block"; done > "$work/www/repo/big/sdk-$i.aar"
done
chmod -R a+rX "$work/www"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$work/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    client_body_temp_path $work/tmp/body;
    proxy_temp_path $work/tmp/proxy;
    fastcgi_temp_path $work/tmp/fastcgi;
    uwsgi_temp_path $work/tmp/uwsgi;
    scgi_temp_path $work/tmp/scgi;
    server {
        listen 127.0.0.1:$port;
        root $work/www;
        autoindex on;
    }
}
CONF
nginx -p "$work" -e "$work/error.log" -c "$work/nginx.conf"
for _ in $(seq 1 50); do [ -s "$work/nginx.pid" ] && break; sleep 0.1; done
nginx_pid=$(cat "$work/nginx.pid")
base=http://127.0.0.1:$port

now() { date +%s.%N; }

curl_run() { # folder label
    local folder=$1 out=$work/out-curl
    rm -rf "$out"; mkdir -p "$out"
    : > "$work/urls"
    for f in "$work/www/repo/$folder"/*; do
        printf 'url = "%s/repo/%s/%s"\noutput = "%s/%s"\n' "$base" "$folder" "${f##*/}" "$out" "${f##*/}" >> "$work/urls"
    done
    local start end
    start=$(now)
    curl --parallel --parallel-max 50 -sS --fail -K "$work/urls"
    end=$(now)
    local mib seconds
    mib=$(du -sm --apparent-size "$out" | cut -f1)
    seconds=$(echo "$end - $start" | bc -l)
    printf 'curl --parallel: folder=%s MiB=%s seconds=%.2f\n' "$folder" "$mib" "$seconds" >&2
    echo "$seconds"
}

velmora_run() { # folder
    local folder=$1 out=$work/out-velmora
    rm -rf "$out"; mkdir -p "$out"
    local line
    line=$("$bin" "$base" "/repo/$folder/" "$out")
    echo "$line (folder=$folder)" >&2
    echo "$line" | sed -E 's/.* seconds=([0-9.]+) .*/\1/'
}

for folder in small big; do
    curl_run "$folder" >/dev/null # warms the server's page cache
    best_curl=999999
    best_velmora=999999
    for _ in $(seq 1 "$runs"); do
        c=$(curl_run "$folder")
        v=$(velmora_run "$folder")
        best_curl=$(echo "if ($c < $best_curl) $c else $best_curl" | bc -l)
        best_velmora=$(echo "if ($v < $best_velmora) $v else $best_velmora" | bc -l)
    done
    printf 'folder=%s best curl=%.2f s, best velmora=%.2f s, ratio velmora/curl=%.2f (target <= 1.2)\n' \
        "$folder" "$best_curl" "$best_velmora" "$(echo "$best_velmora / $best_curl" | bc -l)"
done
