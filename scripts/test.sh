#!/usr/bin/env bash
# Builds and runs every test: the native build, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

for preset in release asan; do
  echo "=== $preset: build"
  cmake --preset "$preset" -DDREVMARK_TESTS=ON >/dev/null
  cmake --build --preset "$preset"
  echo "=== $preset: tests"
  ctest --preset "$preset"
done
