#!/usr/bin/env bash
# Renders the window offscreen at 1280 x 800 on each page into docs/screenshots/ (after the set-up
# script has installed what the build needs).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF
cmake --build build/release --parallel "$(nproc 2>/dev/null || echo 2)" --target velmora-screenshots
QT_QPA_PLATFORM=offscreen ./build/release/src/app/velmora-screenshots docs/screenshots 1280 800
