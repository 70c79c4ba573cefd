#!/usr/bin/env bash
# Recall of hash-query-faiss against the exact level 1 of hash-query (--level-1-only), on near
# copies of random averages (no cluster structure: the hard case for any approximate index; the
# exhaustive index of today should find every pair, float rounding aside). Prints found/exact
# per threshold and collection size.
# Usage: bench/tmk/faiss_recall.sh [BUILD_DIR]   (default build-tmk); WORK_DIR as run.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=bench/tmk/common.sh
source bench/tmk/common.sh "$@"

for size in 2000 10000; do
  for seed in 41 42; do
    dir=$WORK/recall-$size-$seed
    if [ ! -s "$dir/haystack.txt" ]; then
      rm -rf "$dir" && mkdir -p "$dir"
      # every needle a near copy (noise 0.05..1.5, c1 about 0.55..1), one topic, no shared part
      "$BIN/tmk-synth" "$dir" "$size" 1000 1000 "$seed" 1 0 >/dev/null
    fi
    line="N=$size seed=$seed:"
    for c1 in 0.5 0.6 0.7 0.8 0.9; do
      "$TOOLS/hash-query" --level-1-only --c1 "$c1" "$dir/needles.txt" "$dir/haystack.txt" | sort >"$dir/exact"
      "$TOOLS/hash-query-faiss" --level-1-only --c1 "$c1" "$dir/needles.txt" "$dir/haystack.txt" | sort >"$dir/faiss"
      found=$(comm -12 "$dir/exact" "$dir/faiss" | wc -l)
      exact=$(wc -l <"$dir/exact")
      extra=$(comm -13 "$dir/exact" "$dir/faiss" | wc -l)
      line+=" c1>=$c1 $found/$exact ($(awk -v f="$found" -v e="$exact" 'BEGIN {printf "%.2f", 100*f/e}') %)"
      [ "$extra" -eq 0 ] || line+=" +$extra not exact!"
    done
    echo "$line"
  done
done
