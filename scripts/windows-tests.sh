#!/usr/bin/env bash
# Builds the Windows-only units (plain C++ over the Win32 API) and their tests with mingw-w64 and runs
# them under wine, headless, in a throw-away wine prefix. Installs the compiler and wine when missing
# (Debian 12, as root or with sudo). VELMORA_WINDOWS_TESTS=0 skips the step.
set -euo pipefail

if [ "${VELMORA_WINDOWS_TESTS:-1}" = 0 ]; then
    echo "windows-tests: SKIPPED (VELMORA_WINDOWS_TESTS=0): the Windows units were neither built nor run"
    exit 0
fi

here=$(cd "$(dirname "$0")/.." && pwd)
started=$(date +%s)

compiler=x86_64-w64-mingw32-g++-win32
wine=/usr/lib/wine/wine64
packages=(g++-mingw-w64-x86-64-win32 wine64)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    echo "windows-tests: installing ${missing[*]}"
    "${sudo_cmd[@]}" timeout 600 apt-get update -q </dev/null
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" timeout 900 apt-get install -y -q --no-install-recommends \
        "${missing[@]}" </dev/null
fi
[ -x "$wine" ] || wine=$(command -v wine64 || true)
if [ -z "$wine" ] || ! command -v "$compiler" >/dev/null; then
    echo "windows-tests: FAILED: mingw-w64 or wine64 is missing after the install" >&2
    exit 1
fi

# A folder with a blank, so the tests also start programs from such a path.
work=$(mktemp -d /tmp/velmora-windows.XXXXXX)
out="$work/velmora tests"
mkdir -p "$out"
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No desktop, no mono or gecko installers, no first-run dialogs.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
    # Only this prefix's wine server, started by this script.
    WINEPREFIX="$WINEPREFIX" timeout 20 "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

launcher=()
command -v ccache >/dev/null && launcher=(ccache)
flags=(-std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror -municode -DUNICODE -D_UNICODE -static
    -I"$here/src" -I"$here/tests/platform/win")
units=("$here"/src/platform/win/*.cpp "$here/src/core/windows_command_line.cpp")
tests=("$here"/tests/platform/win/*_wine_test.cpp "$here/tests/platform/win/win_test_main.cpp"
    "$here/tests/platform/win/win_test_support.cpp")

echo "windows-tests: building with $compiler"
mkdir -p "$work/obj"
objects=()
compiling=()
for source in "${units[@]}" "${tests[@]}"; do
    object="$work/obj/$(basename "${source%.cpp}").o"
    "${launcher[@]}" "$compiler" "${flags[@]}" -c "$source" -o "$object" &
    compiling+=($!)
    objects+=("$object")
    # Two at a time: the machine is shared.
    if [ ${#compiling[@]} -ge 2 ]; then
        wait "${compiling[0]}"
        compiling=("${compiling[@]:1}")
    fi
done
for pid in "${compiling[@]}"; do
    wait "$pid"
done
"$compiler" "${flags[@]}" "${objects[@]}" -o "$out/velmora_windows_tests.exe" -lcrypt32 -lshell32
"${launcher[@]}" "$compiler" "${flags[@]}" "$here/tests/platform/win/argv_echo.cpp" -o "$out/argv_echo.exe" -lshell32
mkdir -p "$out/stand-in"
"${launcher[@]}" "$compiler" "${flags[@]}" "$here/tests/platform/win/findstr_stand_in.cpp" \
    "$work/obj/win_text.o" -o "$out/stand-in/findstr.exe"
built=$(date +%s)

echo "windows-tests: preparing the wine prefix"
timeout 180 "$wine" wineboot --init </dev/null >/dev/null 2>&1 || true
echo "windows-tests: running under $("$wine" --version 2>/dev/null || echo wine)"
set +e
(cd "$out" && timeout 600 "$wine" ./velmora_windows_tests.exe "$@" </dev/null 2>&1)
status=$?
set -e
finished=$(date +%s)
echo "windows-tests: build $((built - started)) s, run $((finished - built)) s"
if [ $status -ne 0 ]; then
    [ $status -eq 124 ] && echo "windows-tests: FAILED: the tests did not finish within 600 s" >&2
    echo "windows-tests: FAILED (exit $status)" >&2
    exit 1
fi
echo "windows-tests: passed"
