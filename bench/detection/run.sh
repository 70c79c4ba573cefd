#!/usr/bin/env bash
# Detection benchmarks: prints wall time and peak memory of
#   (a) a hash run over 40 files of 64 MiB held in the page cache, against `openssl dgst -sha256`
#       over the same files one after another;
#   (b) a first run (empty cache) and a second run (every digest cached) over a generated video
#       library, against jdupes, rmlint, rdfind and fdupes on the same tree;
#   (c) the peak memory of a hash run over 100,000 small files;
#   (d) cold page cache (dropped before every run, needs root): jdupes against our first run and
#       our cached run, on 400 files of 1-8 MiB and on 2,000 files of 1-64 MiB. A cached run
#       reads no video content at all, so it costs the folder walk and the cache entries only;
#   (e) warm page cache: our first run against jdupes, run after run in turn so both see the same
#       load, on 400 files of 1-8 MiB (1.4 GB) and 2,000 files of 1-8 MiB (6.6 GB; 1-64 MiB
#       would be 30 GB, more than the page cache of a usual machine holds). Prints each one's
#       wall time (median, fastest, slowest) and CPU time beside the other's;
#   (f) what reading each file's facts (picture size, length, codecs) adds to a hash run over
#       10,000 real MP4 files, all in groups (facts-bench; goal: under 10 %).
# Corpora live in a temporary folder that is removed at the end; the cache is a private HOME.
#   bench/detection/run.sh                      (a), (b) and (c)
#   BENCH=a bench/detection/run.sh              one of them (a, b, c or d)
#   COLD_SETS="400:1:8 2000:1:64" BENCH=d bench/detection/run.sh   the cold sets of (d)
#   WARM_SETS="400:1:8 2000:1:8" REPEAT=7 BENCH=e bench/detection/run.sh   the warm sets of (e)
#   BUILD_DIR=build-det REPEAT=3 LIBRARY_FILES=400 LIBRARY_MIB="1 64" SMALL_FILES=100000 \
#     bench/detection/run.sh
#   BENCH=f FACTS_FILES=10000 bench/detection/run.sh   (f) alone
#   NICE=-15 bench/detection/run.sh             measured commands at a higher priority (root), to
#                                               approach a quiet machine when others are building
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build-det}
REPEAT=${REPEAT:-3}
LIBRARY_FILES=${LIBRARY_FILES:-400}
LIBRARY_MIB=${LIBRARY_MIB:-1 64} # smallest and largest file, log-uniform in between
SMALL_FILES=${SMALL_FILES:-100000}
BENCH=${BENCH:-abc}
COLD_SETS=${COLD_SETS:-400:1:8 2000:1:64}
WARM_SETS=${WARM_SETS:-400:1:8 2000:1:8}
NICE=${NICE:-0}
FACTS_FILES=${FACTS_FILES:-10000}

# Opponents and the measuring tool.
need=()
tools=(time)
[[ $BENCH == *b* ]] && tools+=(jdupes rmlint rdfind fdupes)
[[ ($BENCH == *d* || $BENCH == *e*) && $BENCH != *b* ]] && tools+=(jdupes)
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ((${#need[@]})); then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q >/dev/null
  $SUDO apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
fi

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD_DIR" --target vizeru-cli detection-corpus facts-bench >/dev/null
CLI=$(realpath "$BUILD_DIR/bin/vizeru-cli")
CORPUS=$(realpath "$BUILD_DIR/bin/detection-corpus")

work=$(mktemp -d /var/tmp/vizeru-detection-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME" "$work/cwd"
hash_cache="$XDG_DATA_HOME/VantrelVizeruCache/file_hashes"

# measure CMD... -> sets WALL and CPU (user + system, seconds) and RSS (MiB) for one run; output
# discarded. CPU time is shown because the machine may be shared: it moves less with the load.
measure() {
  local log="$work/time.log"
  (cd "$work/cwd" && nice -n "$NICE" /usr/bin/time -v "$@" >/dev/null 2>"$log") || { cat "$log" >&2; return 1; }
  WALL=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0;
           for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$log")
  RSS=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$log")
  CPU=$(awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.2f", s }' "$log")
}

# median_of PREPARE CMD... -> median (WALL) and best (BEST) wall time, median CPU time and the
# peak RSS of REPEAT runs; PREPARE runs before each (for example clearing the cache). On a shared
# machine the best run is the one that got the processors to itself.
median_of() {
  local prepare=$1; shift
  local walls=() cpus=() peak=0
  for ((r = 0; r < REPEAT; r++)); do
    eval "$prepare"
    measure "$@"
    walls+=("$WALL")
    cpus+=("$CPU")
    peak=$(awk -v a="$peak" -v b="$RSS" 'BEGIN { print (b > a) ? b : a }')
  done
  WALL=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  CPU=$(printf '%s\n' "${cpus[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  BEST=$(printf '%s\n' "${walls[@]}" | sort -g | head -1)
  RSS=$peak
}

echo "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors, measured at nice $NICE"

# Written corpora are flushed first, so that write-back does not run during the measurements.
warm() { sync; find "$1" -type f -exec cat {} + >/dev/null; }
row() {
  printf '  %-42s %7.3f s wall (best %6.3f) %6.2f s cpu %7s MiB\n' "$1" "$WALL" "$BEST" "$CPU" "$RSS"
}

if [[ $BENCH == *a* ]]; then
  echo "(a) throughput: 40 x 64 MiB, same size, equal first and last 64 KiB (every file hashed whole)"
  "$CORPUS" throughput "$work/a" 40 64
  warm "$work/a"
  median_of "rm -rf '$hash_cache'" "$CLI" detect "$work/a" --method hash --formats .mp4 --json
  ours=$WALL; oursBest=$BEST; row "vizeru-cli detect --method hash"
  median_of ":" openssl dgst -sha256 "$work"/a/*.mp4
  theirs=$WALL; theirsBest=$BEST; row "openssl dgst -sha256 (sequential)"
  awk -v a="$ours" -v b="$theirs" -v c="$oursBest" -v d="$theirsBest" 'BEGIN {
    printf "  ratio: %.2f x openssl, best runs %.2f x (goal <= 0.45)\n", a / b, c / d }'
  rm -rf "$work/a" "$hash_cache"
fi

if [[ $BENCH == *b* ]]; then
  echo "(b) library of $LIBRARY_FILES files of ${LIBRARY_MIB/ /-} MiB against exact-duplicate finders (page cache warm)"
  # shellcheck disable=SC2086
  "$CORPUS" library "$work/b" "$LIBRARY_FILES" $LIBRARY_MIB
  du -sh --apparent-size "$work/b" | awk '{ print "  corpus: " $1 }'
  warm "$work/b"
  median_of "rm -rf '$hash_cache'" "$CLI" detect "$work/b" --method hash --formats .mp4 --json
  first=$WALL; firstBest=$BEST; row "vizeru-cli first run (no cache)"
  median_of ":" "$CLI" detect "$work/b" --method hash --formats .mp4 --json
  second=$WALL; secondBest=$BEST; row "vizeru-cli second run (cached)"
  fastest=""
  fastestBest=""
  for tool in "jdupes -r" "rmlint -T df -o fdupes" "rdfind -dryrun true -outputname /dev/null" "fdupes -r"; do
    # shellcheck disable=SC2086
    median_of ":" $tool "$work/b"
    row "$tool"
    fastest=$(awk -v a="$fastest" -v b="$WALL" 'BEGIN { print (a == "" || b < a) ? b : a }')
    fastestBest=$(awk -v a="$fastestBest" -v b="$BEST" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  awk -v f="$first" -v s="$second" -v x="$fastest" -v fb="$firstBest" -v sb="$secondBest" -v xb="$fastestBest" 'BEGIN {
    printf "  first run: %.2f x the fastest finder, best runs %.2f x (goal <= 1.5)\n", f / x, fb / xb
    printf "  second run: %.1f x faster than the fastest finder, best runs %.1f x (goal >= 20)\n", x / s, xb / sb }'
  rm -rf "$work/b" "$hash_cache"
fi

if [[ $BENCH == *c* ]]; then
  echo "(c) memory: $SMALL_FILES small files (1-4 KiB, every one sharing its size)"
  # Hundreds of thousands of tiny files (corpus and cache) are slow to delete from a busy
  # disk; in memory they cost under 1 GB and the figure measured is memory anyway.
  small=$work
  if [ -w /dev/shm ] && [ "$(df --output=avail -k /dev/shm | tail -1)" -gt 2000000 ]; then
    small=$(mktemp -d /dev/shm/vizeru-detection-bench.XXXXXX)
    trap 'rm -rf "$work" "$small"' EXIT
  fi
  export HOME="$small/home" XDG_DATA_HOME="$small/home/.local/share"
  mkdir -p "$HOME"
  hash_cache="$XDG_DATA_HOME/VantrelVizeruCache/file_hashes"
  "$CORPUS" small "$small/c" "$SMALL_FILES"
  REPEAT=1 median_of "rm -rf '$hash_cache'" "$CLI" detect "$small/c" --method hash --formats .mp4 --json
  row "vizeru-cli first run"
  REPEAT=1 median_of ":" "$CLI" detect "$small/c" --method hash --formats .mp4 --json
  row "vizeru-cli second run (cached)"
  echo "  goal: peak RSS < 300 MiB"
fi

if [[ $BENCH == *d* ]]; then
  if ! { sync && echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null; then
    echo "(d) skipped: dropping the page cache needs root" >&2
    exit 1
  fi
  drop="sync; echo 3 > /proc/sys/vm/drop_caches"
  for set in $COLD_SETS; do
    IFS=: read -r files low high <<<"$set"
    echo "(d) cold page cache: $files files of $low-$high MiB"
    "$CORPUS" library "$work/d" "$files" "$low" "$high"
    du -sh --apparent-size "$work/d" | awk '{ print "  corpus: " $1 }'
    sync
    median_of "$drop" jdupes -r "$work/d"
    jd=$WALL; jdBest=$BEST; row "jdupes -r (cold)"
    median_of "rm -rf '$hash_cache'; $drop" "$CLI" detect "$work/d" --method hash --formats .mp4 --json
    row "vizeru-cli first run (no cache, cold)"
    median_of "$drop" "$CLI" detect "$work/d" --method hash --formats .mp4 --json
    cached=$WALL; cachedBest=$BEST; row "vizeru-cli cached run (cold)"
    awk -v j="$jd" -v c="$cached" -v jb="$jdBest" -v cb="$cachedBest" 'BEGIN {
      printf "  cached run: %.1f x faster than jdupes cold, best runs %.1f x\n", j / c, jb / cb }'
    rm -rf "$work/d" "$hash_cache"
  done
fi

if [[ $BENCH == *e* ]]; then
  # spread FILE: "median (fastest-slowest)" of the numbers in FILE
  spread() { sort -g "$1" | awk '{ v[NR] = $1 } END { printf "%.3f (%.3f-%.3f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
  for set in $WARM_SETS; do
    IFS=: read -r files low high <<<"$set"
    echo "(e) warm page cache: $files files of $low-$high MiB, first run (no cache) against jdupes, $REPEAT runs each"
    "$CORPUS" library "$work/e" "$files" "$low" "$high"
    du -sh --apparent-size "$work/e" | awk '{ print "  corpus: " $1 }'
    warm "$work/e"
    : > "$work/e.ours"; : > "$work/e.ourscpu"; : > "$work/e.jd"; : > "$work/e.jdcpu"
    peak=0
    for ((r = 0; r < REPEAT; r++)); do
      rm -rf "$hash_cache"
      measure "$CLI" detect "$work/e" --method hash --formats .mp4 --json
      echo "$WALL" >> "$work/e.ours"; echo "$CPU" >> "$work/e.ourscpu"
      peak=$(awk -v a="$peak" -v b="$RSS" 'BEGIN { print (b > a) ? b : a }')
      measure jdupes -r "$work/e"
      echo "$WALL" >> "$work/e.jd"; echo "$CPU" >> "$work/e.jdcpu"
    done
    printf '  %-34s wall %-24s s  cpu %s s  peak %s MiB\n' "vizeru-cli first run (no cache)" \
      "$(spread "$work/e.ours")" "$(spread "$work/e.ourscpu")" "$peak"
    printf '  %-34s wall %-24s s  cpu %s s\n' "jdupes -r" "$(spread "$work/e.jd")" "$(spread "$work/e.jdcpu")"
    awk -v a="$(sort -g "$work/e.ours" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')" \
        -v b="$(sort -g "$work/e.jd" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')" \
        'BEGIN { printf "  ratio of the medians: %.2f x jdupes (goal <= 1.0)\n", a / b }'
    echo "  load average now: $(cut -d' ' -f1-3 /proc/loadavg)"
    rm -rf "$work/e" "$hash_cache"
  done
fi

if [[ $BENCH == *f* ]]; then
  echo "(f) facts of $FACTS_FILES files after a hash run (in process, median of $REPEAT)"
  nice -n "$NICE" "$BUILD_DIR/bin/facts-bench" "$work/f" "$FACTS_FILES" "$REPEAT"
  rm -rf "$work/f"
fi
