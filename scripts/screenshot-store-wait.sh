#!/usr/bin/env bash
# Photographs the window that waits while a command line holds the stores, in a real X server
# (xvfb with openbox), into docs/screenshots/store_wait.png. Takes the folder holding velmora and
# velmora-cli (build/release/src/app by default).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/release/src/app}
out=$PWD/docs/screenshots/store_wait.png
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cat >"$scratch/scene.sh" <<SCENE
#!/usr/bin/env bash
export XDG_CACHE_HOME="$scratch/cache" HOME="$scratch"
mkdir -p "$scratch/cache/velmora"
unset DBUS_SESSION_BUS_ADDRESS
openbox >/dev/null 2>&1 &
wm=\$!
# Holds the stores while it waits for a value on its input.
(sleep 20 | "$bin/velmora-cli" --data-dir "$scratch/cache/velmora" settings set pgyApiKey - >/dev/null 2>&1) &
holder=\$!
sleep 2
"$bin/velmora" >/dev/null 2>&1 &
window=\$!
sleep 7
import -window root "$scratch/root.png"
kill \$window \$wm 2>/dev/null || true
wait \$holder || true
SCENE
chmod +x "$scratch/scene.sh"
xvfb-run -a -s "-screen 0 1600x1000x24" "$scratch/scene.sh"
convert "$scratch/root.png" -trim +repage "$out"
echo "$out"
