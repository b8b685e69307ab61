#!/usr/bin/env bash
# Runs one built fuzz target: scripts/fuzz.sh NAME SECONDS [libFuzzer's flags]
# Its corpus, its log and the inputs that it fails on stay in build/fuzz/runs/NAME.
set -euo pipefail
cd "$(dirname "$0")/.."

name=$1
program=build/fuzz/bin/${name}_fuzz
folder=build/fuzz/runs/$name

"$program" --prepare "$folder"
if ! "$program" "$folder/corpus" -dict="$folder/dictionary" -artifact_prefix="$folder/" \
  -max_total_time="$2" -max_len=16384 -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=512 \
  -entropic_scale_per_exec_time=1 -print_funcs=0 "${@:3}" >"$folder/log" 2>&1; then
  tail -n 80 "$folder/log"
  echo "$name: FAILED. Give $program the input named above to see it again."
  exit 1
fi

sed -nE "s/^#([0-9]+)\s+DONE +cov: ([0-9]+).*/$name: \1 runs, \2 edges covered/p" "$folder/log"
