#!/usr/bin/env bash
# Builds drevmark, writes a sample NHL 2003 game folder into a scratch folder, and runs a
# real import and a rename there, showing the tool's console output.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release -DDREVMARK_TESTS=OFF >/dev/null
cmake --build --preset release --target drevmark drevmark-sample >/dev/null
tool="$PWD/build/release/drevmark"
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
