#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine, builds Velmora, then starts it (run) or runs the
# whole test suite (test). Run from the repository as root, or with sudo.
set -euo pipefail

mode=${1:-}
case "$mode" in
    run | test) ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
esac

here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

packages=(cmake ninja-build g++ pkg-config git qt6-base-dev qt6-charts-dev libqt6opengl6-dev qcoro-qt6-dev libgtest-dev libgmock-dev
    libbenchmark-dev nlohmann-json3-dev libqrcodegencpp-dev libsodium-dev qtkeychain-qt6-dev zlib1g-dev
    libcpp-httplib-dev libgl-dev fonts-arphic-ukai fonts-wqy-microhei)
if [ "$mode" = test ]; then
    packages+=(xvfb xauth libzbar-dev)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)

if [ "$mode" = run ]; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF
    cmake --build build/release --parallel "$jobs" --target velmora velmora-cli velmora-box
    exec ./build/release/src/app/velmora
fi

# Tests: one optimised build with every test, and the benchmarks built alongside so that they keep
# compiling (they run only from bench/run.sh). VELMORA_SANITIZERS=1 also runs the suite under the address
# and undefined-behaviour sanitizers (a second, debug build: about twice the time).
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR="$werror" \
    -DVELMORA_BUILD_BENCHMARKS=ON
cmake --build build/test --parallel "$jobs"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build/test --output-on-failure --parallel $((jobs * 2)) --timeout 600

# The Windows-only units, built with mingw-w64 and run under wine.
bash scripts/windows-tests.sh

if [ "${VELMORA_SANITIZERS:-0}" = 1 ]; then
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_WERROR="$werror" \
        -DVELMORA_SANITIZE="address;undefined"
    cmake --build build/asan --parallel "$jobs"
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build/asan --output-on-failure --parallel $((jobs * 2)) --timeout 900
fi
