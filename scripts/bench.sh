#!/usr/bin/env bash
# Runs every benchmark program, and prints all figures beside their targets in one table.
set -euo pipefail
cd "$(dirname "$0")/.."

rows=$(for program in build/release/bin/*_bench; do "$program" || exit; done)

printf '\n| %-66s | %8s | %-9s | %-12s |\n' figure measured target verdict
printf '|%068d|%09d:|%011d|%014d|\n' 0 0 0 0 | tr 0 -
echo "$rows"
