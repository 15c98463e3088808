#!/usr/bin/env bash
# Builds drevmark and drevbank, writes a sample NHL 2003 game folder into a scratch folder,
# and runs a real import and a rename there with drevmark, then lists, verifies and edits the
# bank with drevbank (a three-line apply), looks into a sound, exports it as WAV files and
# adds a new call made from a WAV recording, lists the history and takes the last change
# back, and starts the browser page for a moment, showing what each prints.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh demo
cmake --preset release -DDREVMARK_TESTS=OFF >/dev/null
cmake --build --preset release --target drevmark drevbank drevmark-sample >/dev/null
tool="$PWD/build/release/drevmark"
bank="$PWD/build/release/drevbank"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build/release/drevmark-sample "$scratch/game" 2003
cd "$scratch/game"

run() {
  echo
  echo "\$ drevmark $*"
  local output status=0
  output=$("$tool" "$@" </dev/null | tr -d '\r'; exit "${PIPESTATUS[0]}") || status=$?
  printf '%s\n(exit code %s)\n' "$output" "$status"
}

before=$(stat -c %s pbp/audpbpe.big)
run -pbp -add sounds/goal.wav 500
echo "audio bank: $before -> $(stat -c %s pbp/audpbpe.big) bytes"
run -pbp -ren 500 850
run -pbp -add sounds/goal.wav 850

bankrun() {
  echo
  echo "\$ drevbank $*"
  local status=0
  "$bank" "$@" || status=$?
  echo "(exit code $status)"
}

bankrun list pbp --category 3 | head -6 || true  # the first rows of 101
bankrun verify
cat >roster.txt <<'SCRIPT'
# a small roster: a batch file's line, a replacement and a deletion
drevmark.exe -pbp -add sounds/goal.wav 501
replace pbp 850 sounds/goal.wav
delete pbp 3
SCRIPT
echo
echo "\$ cat roster.txt"
cat roster.txt
bankrun apply roster.txt
bankrun verify pbp

# Listening and recording: what a sound holds, its takes as WAV files, a new call from a WAV.
bankrun info pbp 7 --category 1
bankrun export pbp 7 --category 1 --wav --out wav
bankrun add pbp 990 sounds/whistle.wav --wav
bankrun info pbp 990
bankrun verify

# The history of drevbank's changes, and the newest one taken back.
bankrun history
bankrun undo
bankrun history

# The banks in a browser: serve prints the page's address and runs until Ctrl+C; here it is
# stopped again at once.
echo
echo "\$ drevbank serve --no-browser"
"$bank" serve --no-browser >serve.out 2>&1 &
serving=$!
for _ in $(seq 100); do
  grep -q 'stops the server' serve.out 2>/dev/null && break
  sleep 0.1
done
kill -INT "$serving" 2>/dev/null || true
status=0
wait "$serving" || status=$?
cat serve.out
echo "(exit code $status; stopped by the demo as Ctrl+C would)"
