#!/usr/bin/env bash
# Benchmark of drevbank serve: GET /api/bank of a bank of 20,000 real sounds, GET of a
# 5-second sound's WAV (each the fastest of REPEATS requests by curl), and the server's peak
# memory (VmHWM) after them. Prints Markdown table rows.
#   bench/serve.sh [REPEATS]      (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-5}
cmake --preset release >/dev/null
cmake --build --preset release --target drevbank drevmark-serve-bench-folder >/dev/null
drevbank="$PWD/build/release/drevbank"
scratch=$(mktemp -d "${BENCH_DIR:-/tmp}/drevbank-serve-bench.XXXXXX")
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT

build/release/drevmark-serve-bench-folder "$scratch/game" 20000 >/dev/null
# A 5-second take (a chirp at 22050 Hz), added as sound 65000.
/usr/bin/python3 - "$scratch/five.wav" <<'PY'
import math, struct, sys, wave
rate, seconds = 22050, 5.0
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    n = int(rate * seconds)
    w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * (200 + 1800 * i / n) * i / rate))) for i in range(n)))
PY
(cd "$scratch/game" && "$drevbank" add pbp 65000 ../five.wav --wav --no-history >/dev/null)

(cd "$scratch/game" && exec "$drevbank" serve --no-browser --port 0 >"$scratch/serve.log" 2>&1) &
pid=$!
for _ in $(seq 100); do grep -q '^http://' "$scratch/serve.log" 2>/dev/null && break; sleep 0.1; done
address=$(head -1 "$scratch/serve.log")
base=${address%%/?token=*}
token=${address#*token=}

fastest() {
  for _ in $(seq "$repeats"); do
    curl -s -o /dev/null -H "X-Drevbank-Token: $token" -w '%{time_total}\n' "$base$1"
  done | sort -n | head -1
}
sounds=$(curl -s -H "X-Drevbank-Token: $token" "$base/api/bank/pbp" | grep -o '"number":' | wc -l)
bank=$(fastest /api/bank/pbp)
wav_bytes=$(curl -s -H "X-Drevbank-Token: $token" "$base/api/sound/pbp/65000/1.wav" | wc -c)
wav=$(fastest "/api/sound/pbp/65000/1.wav")
peak=$(awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$pid/status")
curl -s -o /dev/null -X POST -H "X-Drevbank-Token: $token" -H "Content-Length: 0" "$base/api/quit"
wait "$pid" 2>/dev/null || true
pid=

echo "| request | result | goal |"
echo "| --- | --- | --- |"
echo "| GET /api/bank/pbp, $sounds sounds | $(awk -v s="$bank" 'BEGIN {printf "%.1f ms", s * 1000}') | ≤ 100 ms |"
echo "| GET …/65000/1.wav, 5 s ($wav_bytes bytes) | $(awk -v s="$wav" 'BEGIN {printf "%.1f ms", s * 1000}') | ≤ 20 ms |"
echo "| peak memory of the server after them | $peak MiB | ≤ 32 MiB |"
