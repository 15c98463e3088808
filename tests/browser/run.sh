#!/usr/bin/env bash
# The page of `drevbank serve` in a real browser: headless Chromium, driven through
# chromedriver by Selenium, on a sample folder. It sees the rows (every request answered, the
# icon inline, each sorted column's title within its column), plays a variation (the audio
# element's duration is the sound's), sees the waveform drawn and the group tag in hex,
# replaces the sound with an espeak-ng recording (the message and the history name the file),
# sees the row change, undoes it, renames the sound from its details and undoes that, and saves
# docs/serve.png. Then a page served from another
# port of this machine tries to load a sound and the bank list: drevbank refuses both.
#
#   tests/browser/run.sh [BUILD_DIR] [SCREENSHOT]
#       (defaults build/release and BUILD_DIR/serve.png; the README shows docs/serve.png)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
screenshot=${2:-$build/serve.png}

missing=()
command -v chromium >/dev/null || missing+=(chromium)
command -v chromedriver >/dev/null || missing+=(chromium-driver)
command -v espeak-ng >/dev/null || missing+=(espeak-ng)
/usr/bin/python3 -c 'import selenium' 2>/dev/null || missing+=(python3-selenium)
if [ ${#missing[@]} -gt 0 ]; then
  echo "browser: SKIPPED: not installed: ${missing[*]}"
  exit 0
fi

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/drevmark-sample" "$work/game" 2003 >/dev/null
espeak-ng -w "$work/take.wav" "He shoots, he scores! What a goal!"
drevbank=$(cd "$build" && pwd)/drevbank
(cd "$work/game" && exec "$drevbank" serve --no-browser --port 0 >"$work/serve.log" 2>&1) &
pid=$!
for _ in $(seq 50); do
  grep -q '^http://' "$work/serve.log" 2>/dev/null && break
  sleep 0.1
done
address=$(head -1 "$work/serve.log")
case "$address" in http://127.0.0.1:*) ;; *) echo "browser: no address: $(cat "$work/serve.log")"; exit 1 ;; esac

/usr/bin/python3 tests/browser/drive.py "$address" "$work/take.wav" "$work/profile" "$screenshot"
echo "browser: passed; screenshot $screenshot"
