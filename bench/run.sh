#!/usr/bin/env bash
# Velmora next to outside peers on 127.0.0.1, in paired runs, and the table of medians:
#   upload of 1 GiB (digest + signed PUT)       vs md5sum + curl -T, to the same discard server
#   multipart upload of 1 GiB                   vs curl -F, to the same discard server
#   200 MiB of process output through the runner vs cat FILE | wc -l
#   box open of 10,000 projects × 20 entries    vs SQLite (WAL, synchronous=NORMAL) reading every row
#   10,000 record updates                       vs SQLite upserting each in its own transaction
#   cold start to the first painted frame       vs a plain Qt window with one Chinese label (Xvfb)
# Usage: bench/run.sh [RUNS [ROW...]]   (default 5 counted pairs each, after one warm-up pair;
#        ROW picks rows: upload, multipart, output, box-open, box-update, frame; default all;
#        VELMORA_BENCH_UPLOAD_MIB=64 makes the upload file smaller for a quick try)
# Builds into build/bench (VELMORA_BENCH_BUILD overrides); installs missing tools with apt-get.
# Needs several GiB free in $TMPDIR for the inputs. Run it on a quiet machine: it prints the load.
set -euo pipefail

runs=${1:-5}
rows=("${@:2}")
for row in "${rows[@]}"; do
    case $row in
    upload | multipart | output | box-open | box-update | frame) ;;
    *) echo "unknown row: $row (upload, multipart, output, box-open, box-update, frame)" >&2 && exit 2 ;;
    esac
done
# True when row $1 was asked for, or no row was named.
want() {
    [ ${#rows[@]} -eq 0 ] && return 0
    local row
    for row in "${rows[@]}"; do [ "$row" = "$1" ] && return 0; done
    return 1
}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BENCH_BUILD:-$here/build/bench}

tools=(curl python3 xvfb-run md5sum)
packages=(curl python3 xvfb xauth coreutils)
missing=()
for i in "${!tools[@]}"; do
    command -v "${tools[$i]}" >/dev/null || missing+=("${packages[$i]}")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_BENCHMARKS=ON >/dev/null
# Only the programs of the rows asked for.
targets=()
{ want upload || want multipart; } && targets+=(services_upload_once_bench)
want output && targets+=(core_run_once_bench)
{ want box-open || want box-update; } && targets+=(store_box_once_bench)
want frame && targets+=(ui_plain_window_bench velmora)
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}" >/dev/null
bin=$build/bench
paired="python3 $here/bench/paired.py"

work=$(mktemp -d)
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export BENCH_ROWS=$work/rows.jsonl

echo "Preparing inputs in $work ..." >&2
upload_mib=${VELMORA_BENCH_UPLOAD_MIB:-1024}
apk=$work/app.apk
if want upload || want multipart; then
    head -c $((upload_mib * 1024 * 1024)) /dev/urandom >"$apk"
    python3 "$here/bench/discard_server.py" "$work/port" &
    server=$!
    for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
    url=http://127.0.0.1:$(cat "$work/port")
fi
want output && python3 - "$work/build.log" <<'EOF'
import sys
line = b"> Task :app:compileReleaseJavaWithJavac UP-TO-DATE Note: Some input files use unchecked operations.\n"
block = line * (1024 * 1024 // len(line) + 1)
with open(sys.argv[1], "wb") as out:
    left = 200 * 1024 * 1024
    while left > 0:
        out.write(block[:left])
        left -= min(left, len(block))
EOF
if want box-open || want box-update; then
    mkdir "$work/box"
    "$bin/store_box_once_bench" make "$work/box" 10000
    python3 "$here/bench/sqlite_peer.py" make "$work/projects.db" 10000
fi

echo "Load before: $(cut -d' ' -f1-3 /proc/loadavg)  ($(nproc) processors)" >&2
want upload && $paired wall "upload $upload_mib MiB: digest + signed PUT" "$runs" \
    -- "exec $bin/services_upload_once_bench put $apk $url" \
    -- "m=\$(md5sum $apk | cut -d' ' -f1) && exec curl -sSf -o /dev/null -H 'Expect:' -H \"Content-MD5: \$m\" -T $apk $url/bench/app.apk"
want multipart && $paired wall "multipart upload $upload_mib MiB" "$runs" \
    -- "exec $bin/services_upload_once_bench form $apk $url/cos" \
    -- "exec curl -sSf -o /dev/null -H 'Expect:' -F key=k -F signature=s -F x-cos-security-token=t -F x-cos-meta-file-name=app.apk -F file=@$apk $url/cos"
want output && BENCH_NOTE="longest event-loop stall {1} ms" $paired wall "200 MiB of process output" "$runs" \
    -- "exec $bin/core_run_once_bench $work/build.log" \
    -- "cat $work/build.log | wc -l"
want box-open && $paired printed "box open: 10,000 × 20 records" "$runs" \
    -- "exec $bin/store_box_once_bench open $work/box" \
    -- "exec python3 $here/bench/sqlite_peer.py open $work/projects.db"
want box-update && $paired printed "10,000 record updates" "$runs" \
    -- "exec $bin/store_box_once_bench update $work/box" \
    -- "exec python3 $here/bench/sqlite_peer.py update $work/projects.db"
mkdir -p "$work/home"
# A black root window, so a window shows up only once something is painted in it.
want frame && HOME=$work/home XDG_CACHE_HOME=$work/home/cache QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1600x1000x24 -br" \
    $paired frame "cold start to the first painted frame" "$runs" \
    -- "exec $build/src/app/velmora" \
    -- "exec $bin/ui_plain_window_bench"
echo "Load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

echo
echo "Medians of $runs paired runs on $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg):"
$paired table "$BENCH_ROWS"
