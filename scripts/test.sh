#!/usr/bin/env bash
# Checks the sources' format, then builds and runs every test: the native build, the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows build
# (MinGW-w64) with its unit tests and the end-to-end suite run against drevmark.exe and
# drevbank.exe under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

# The sources are kept as clang-format writes them (.clang-format): a file it would change
# fails the run before anything is built, naming the file and the lines.
echo "=== format"
find src tests tools bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run -Werror

for preset in release asan; do
  echo "=== $preset: build"
  cmake --preset "$preset" -DDREVMARK_TESTS=ON >/dev/null
  cmake --build --preset "$preset"
  echo "=== $preset: tests"
  ctest --preset "$preset"
done

echo "=== browser: drevbank serve in headless Chromium"
tests/browser/run.sh build/release

# Each fuzz target briefly, from corpora seeded with the sample folders. For a long run:
#   build/fuzz/fuzz_operations -max_total_time=3600 build/fuzz/corpus/operations
if command -v clang++ >/dev/null; then
  echo "=== fuzz: build"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  rm -rf build/fuzz/corpus
  fuzz/make_seeds.sh build/release/drevmark-sample build/fuzz/corpus
  for target in int_conversion category index_scan viv operations script edits group_header stream wav microtalk microtalk_encode package labels; do
    echo "=== fuzz: $target"
    if ! build/fuzz/fuzz_$target -max_total_time=4 -print_final_stats=1 -artifact_prefix=build/fuzz/ \
      build/fuzz/corpus/$target >build/fuzz/$target.log 2>&1; then
      tail -40 build/fuzz/$target.log
      echo "fuzz_$target found a fault"
      exit 1
    fi
    grep -E '^Done' build/fuzz/$target.log
  done
else
  echo "=== fuzz: SKIPPED: clang++ is not installed"
fi

missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=("MinGW-w64 (g++-mingw-w64-x86-64)")
command -v wine >/dev/null || missing+=("Wine (wine, wine64)")
[ -f /usr/x86_64-w64-mingw32/lib/libz.a ] || missing+=("zlib for MinGW-w64 (libz-mingw-w64-dev)")
if [ ${#missing[@]} -gt 0 ]; then
  echo "=== windows: SKIPPED: not installed: ${missing[*]}."
  echo "    Install them (as root, .ci/run does) to build and test drevmark.exe and drevbank.exe."
  exit 0
fi

echo "=== windows: build"
cmake --preset windows -DDREVMARK_TESTS=ON >/dev/null
cmake --build --preset windows
cmake --build --preset windows --target package >/dev/null
package=$(ls build/windows/drevmark-*.zip)
contents=$(cd build/windows && cmake -E tar tf "$(basename "$package")")
for file in drevmark.exe drevbank.exe README.md; do
  grep -qx "$file" <<<"$contents" || { echo "$package lacks $file"; exit 1; }
done
echo "package: $package"

WINEPREFIX=$(mktemp -d)
export WINEPREFIX WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
# The 64-bit Wine loader here has no preloader to reserve the low addresses Wine needs, so
# about one start in two thousand finds the page of its shared user data already taken in the
# process's randomised address layout: Wine ends with exit code 1 before the program runs, and
# with WINEDEBUG=-all it prints nothing ("failed to map the shared user data: c0000018"
# otherwise). The group's processes run with address-space randomisation off, which their
# children inherit; where the system refuses that, they run as they are.
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  norandom=(setarch "$(uname -m)" -R)
else
  echo "=== windows: address-space randomisation stays on (setarch -R refused); a Wine start may fail"
fi
# One wineserver for the whole group. Left to itself it exits a few seconds after its last
# client, and a wine process that connects while it is exiting dies with "recvmsg: Connection
# reset by peer"; a persistent server (killed by the trap above) closes that race.
"${norandom[@]}" wineserver -p
"${norandom[@]}" wineboot -i >/dev/null 2>&1

echo "=== windows: unit tests under Wine"
"${norandom[@]}" ctest --preset windows
echo "=== windows: end-to-end tests of drevmark.exe and drevbank.exe under Wine"
# The in-process and strace tests, and the sound engine judged by other programs, exercise the
# native build only.
log=build/windows/e2e.log
status=0
DREVMARK_BINARY="$PWD/build/windows/drevmark.exe" DREVBANK_BINARY="$PWD/build/windows/drevbank.exe" \
  DREVMARK_RUNNER=wine \
  "${norandom[@]}" build/release/drevmark_e2e_tests --gtest_filter='-FaultInjection.*:EveryEdition/*:SoundQuality*:Loudness*' --gtest_brief=1 \
  >"$log" 2>&1 || status=$?
cat "$log"
# Brief output prints no failure total, only one "[  FAILED  ] Suite.Name (N ms)" per test.
count() { sed -n "s/^\[  $1 *\] \([0-9]*\) tests\{0,1\}.*/\1/p" "$log" | head -1; }
passed=$(count PASSED) skipped=$(count SKIPPED)
failed=$(grep -c '^\[  FAILED  \] [A-Za-z_].* ms)$' "$log" || true)
echo "windows: ${passed:-0} passed, ${failed} failed, ${skipped:-0} skipped"
if [ "$status" -eq 0 ] && [ "$failed" -ne 0 ]; then status=1; fi
exit "$status"
