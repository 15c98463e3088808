#!/usr/bin/env bash
# Benchmark of the labels: the labels file, search and tables of 20,000 labels, in memory
# (the file's one read and one write are a single call each).
#   bench/labels.sh
# Prints a Markdown table of medians in milliseconds.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release -DDREVMARK_TESTS=OFF >/dev/null
cmake --build --preset release --target drevmark-bench-labels >/dev/null
build/release/drevmark-bench-labels
