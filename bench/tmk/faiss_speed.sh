#!/usr/bin/env bash
# hash-query against hash-query-faiss as the application calls them: one batch of 200 needles
# against a haystack of 2,000 and of 10,000 synthetic hashes, c1 = c2 = 0.7, warm page cache.
# Prints the median wall and CPU time (user + system) of each program (everything from start to
# exit: reading, the FAISS search, level 2), the pairs each printed and the recall of the FAISS
# program against the exact one, on the BLAS the system's alternatives select and, for
# comparison, on the reference BLAS. The two programs run alternately.
# Usage: bench/tmk/faiss_speed.sh [BUILD_DIR]   (default build-tmk); WORK_DIR as run.sh; RUNS.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=bench/tmk/common.sh
source bench/tmk/common.sh "$@"
RUNS=${RUNS:-5}
REFERENCE_BLAS=/usr/lib/x86_64-linux-gnu/blas:/usr/lib/x86_64-linux-gnu/lapack

echo "== $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg);" \
  "libblas.so.3 -> $(readlink -f /usr/lib/x86_64-linux-gnu/libblas.so.3)"
for size in 2000 10000; do
  dir=$WORK/speed-$size
  if [ ! -s "$dir/haystack.txt" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    "$BIN/tmk-synth" "$dir" "$size" 200 50 >/dev/null
  fi
  "$TOOLS/hash-query" --c1 0.7 --c2 0.7 "$dir/needles.txt" "$dir/haystack.txt" | sort >"$dir/exact"
  for blas in system reference; do
    env=()
    [ "$blas" = reference ] && env=(env LD_LIBRARY_PATH=$REFERENCE_BLAS)
    [ "$blas" = reference ] && [ ! -e "${REFERENCE_BLAS%%:*}/libblas.so.3" ] && continue
    "${env[@]}" "$TOOLS/hash-query-faiss" --c1 0.7 --c2 0.7 "$dir/needles.txt" "$dir/haystack.txt" | sort >"$dir/faiss"
    found=$(comm -12 "$dir/exact" "$dir/faiss" | wc -l)
    exact=$(wc -l <"$dir/exact")
    plain=() faiss=() plainCpu=() faissCpu=()
    for _ in $(seq "$RUNS"); do
      line=$("$BIN/tmk-run" "$TOOLS/hash-query" --c1 0.7 --c2 0.7 "$dir/needles.txt" "$dir/haystack.txt" 2>/dev/null)
      plain+=("$(echo "$line" | field wall_s)") plainCpu+=("$(echo "$line" | field cpu_s)")
      line=$("${env[@]}" "$BIN/tmk-run" "$TOOLS/hash-query-faiss" --c1 0.7 --c2 0.7 "$dir/needles.txt" "$dir/haystack.txt" 2>/dev/null)
      faiss+=("$(echo "$line" | field wall_s)") faissCpu+=("$(echo "$line" | field cpu_s)")
    done
    echo "200 x $size, $blas BLAS: hash-query $(printf '%s\n' "${plain[@]}" | median) s" \
      "(CPU $(printf '%s\n' "${plainCpu[@]}" | median) s), hash-query-faiss $(printf '%s\n' "${faiss[@]}" | median) s" \
      "(CPU $(printf '%s\n' "${faissCpu[@]}" | median) s) (medians of $RUNS);" \
      "pairs $exact exact, $found found by FAISS ($(awk -v f="$found" -v e="$exact" 'BEGIN {printf "%.2f", e ? 100*f/e : 100}') %)"
  done
done
echo "== load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
