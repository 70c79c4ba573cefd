#!/usr/bin/env bash
# Builds the libFuzzer targets in their own tree (clang, ASan + UBSan) and runs each for a
# given time, then prints per target: executions, coverage, and whether it found anything.
#   scripts/fuzz.sh [SECONDS-PER-TARGET] [TARGET...]      default 180 s, every target
# Environment: BUILD_DIR (build-fuzz), WORK_DIR (corpora, logs and findings; default
# $TMPDIR/vizeru-fuzz, kept between runs so the corpora grow), SKIP_BUILD=1 to run a tree
# built before. A finding leaves its input as WORK_DIR/<target>/crash-*, timeout-*, oom-* or
# leak-*; replay it with: BUILD_DIR/bin/<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-180}
shift || true
BUILD_DIR=${BUILD_DIR:-build-fuzz}
WORK=$(realpath -m "${WORK_DIR:-${TMPDIR:-/tmp}/vizeru-fuzz}")
ROOT=$(pwd)

all_targets() {
  for f in fuzz/fuzz_*.cpp tmk/fuzz/fuzz_*.cpp; do basename "$f" .cpp; done
}
if [ $# -gt 0 ]; then targets=("$@"); else mapfile -t targets < <(all_targets); fi

if [ "${SKIP_BUILD:-}" != 1 ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIZERU_FUZZ=ON \
    "${launcher[@]}" >/dev/null
  cmake --build "$BUILD_DIR" -j"${JOBS:-2}" --target "${targets[@]}"
fi

# The readers under test write nothing to the real home; scratch files go below the work folder.
mkdir -p "$WORK/home" "$WORK/tmp"
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share" TMPDIR="$WORK/tmp"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Per target: the largest input tried and the dictionaries that help it.
options_for() {
  case "$1" in
    fuzz_settings|fuzz_not_duplicates) echo "16384 json settings" ;;
    fuzz_cache_*|fuzz_tmk_metadata) echo "16384 json cache" ;;
    fuzz_fpcalc_output|fuzz_embedding_output) echo "16384 json cache" ;;
    fuzz_update_manifest|fuzz_model_manifest) echo "16384 json manifest" ;;
    fuzz_query_output) echo "8192 query" ;;
    fuzz_file_operations) echo "4096 file_operations" ;;
    fuzz_trash_info) echo "4096" ;;
    # Matroska files are read in a window of 64 KiB, then 512 KiB: longer inputs reach the second.
    fuzz_container_duration) echo "80000 container" ;;
    fuzz_tmk_reader) echo "270000" ;;
    *) echo "16384" ;;
  esac
}

# Seeds of the .tmk readers come from the sample hashes, read in place (FIXTURES_DIR names the
# shared fixtures folder when the checkout does not sit beside it).
tmk_seeds() {
  local dir=$1 samples=${FIXTURES_DIR:-$ROOT/../shared/fixtures}/tmk-samples/hashes
  mkdir -p "$dir"
  case "$2" in
    fuzz_tmk_reader)
      if [ -d "$samples" ]; then
        cp "$samples/chair-19-sd-bar.tmk" "$dir/full.tmk"
        head -c 1200 "$samples/doorknob-hd-no-bar.tmk" >"$dir/prefix.tmk"
      else
        echo "no sample hashes in $samples: fuzz_tmk_reader starts without seeds" >&2
      fi ;;
    fuzz_list_file)
      printf 'a.tmk\n/x y/z.tmk\n a b \n' >"$dir/simple.txt"
      printf 'a\r\n\nb\n' >"$dir/bad.txt"
      printf 'a\r' >"$dir/cr-at-end.txt"
      printf ' ba\r?b\r\r\na\n' >"$dir/two-cr.txt" ;;
  esac
}

summary=()
status=0
for t in "${targets[@]}"; do
  bin="$BUILD_DIR/bin/$t"
  [ -x "$bin" ] || { echo "no such fuzz target: $t" >&2; exit 2; }
  dir="$WORK/$t"
  mkdir -p "$dir/corpus"
  read -r max_len dicts <<<"$(options_for "$t")"
  seeds="$ROOT/fuzz/seeds/$t"
  [ -d "$seeds" ] || { seeds="$dir/seeds"; tmk_seeds "$seeds" "$t"; }
  dict_args=()
  if [ -n "${dicts:-}" ]; then
    : >"$dir/all.dict"
    for d in $dicts; do cat "fuzz/dict/$d.dict" >>"$dir/all.dict"; done
    dict_args=(-dict="$dir/all.dict")
  fi
  echo "== $t: ${SECONDS_EACH}s"
  set +e
  "$bin" "$dir/corpus" "$seeds" "${dict_args[@]}" -max_total_time="$SECONDS_EACH" -max_len="$max_len" \
    -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=256 -print_final_stats=1 \
    -artifact_prefix="$dir/" >"$dir/log.txt" 2>&1
  rc=$?
  set -e
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log.txt" | grep -o '[0-9]*$' | tail -1)
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$dir/log.txt" | tail -1)
  found=$(ls "$dir" | grep -E '^(crash|timeout|oom|leak|slow-unit)-' | tr '\n' ' ' || true)
  if [ "$rc" -eq 0 ] && [ -z "$found" ]; then
    verdict="no finding"
  else
    verdict="FINDING (exit $rc) ${found:-see $dir/log.txt}"
    status=1
  fi
  line="$t: ${SECONDS_EACH}s, runs ${runs:-?}, ${cov:-cov ?}, $verdict"
  echo "$line"
  summary+=("$line")
done

echo
echo "Summary ($(date -u +%FT%TZ), work folder $WORK):"
printf '  %s\n' "${summary[@]}"
exit $status
