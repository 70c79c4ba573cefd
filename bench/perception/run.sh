#!/usr/bin/env bash
# Visual perception end to end: a library of N generated short clips (lavfi sources, a few
# seconds each, one in ten a re-encoded and resized copy of another) detected with
# `vizeru-cli detect --method visual`, first with an empty cache (every clip hashed) and then
# again (every hash reused, the query only). Prints time per clip, the query time, peak memory
# of the whole run and the groups found.
# Usage: bench/perception/run.sh [BUILD_DIR] [N]    (defaults: build, 2000)
# Clips are generated once into WORK_DIR (default $TMPDIR/visual-bench/clips-N); the cache and
# settings live in a private HOME there, never the real one. JOBS sets the generator's jobs.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
N=${2:-2000}
CLI=$(readlink -f "$BUILD_DIR/bin/vizeru-cli")
WORK=${WORK_DIR:-${TMPDIR:-/tmp}/visual-bench}
CLIPS=$WORK/clips-$N
JOBS=${JOBS:-2}
FFMPEG=${FFMPEG:-/usr/bin/ffmpeg}
[ -x "$CLI" ] || { echo "missing $CLI: build first" >&2; exit 1; }
mkdir -p "$CLIPS"

# Clip i: one of several moving lavfi sources, seeded by i, 2-4 s, 160x120 H.264.
make_clip() {
  local i=$1 out=$2 d=$((2 + $1 % 3)) src
  case $((i % 4)) in
    0) src="gradients=seed=$i:size=160x120:rate=25:duration=$d:speed=0.05" ;;
    1) src="cellauto=seed=$i:size=160x120:rate=25:rule=$((18 + i % 100))" ;;
    2) src="life=seed=$i:size=160x120:rate=25:ratio=0.$((1 + i % 8)):mold=10" ;;
    3) src="mandelbrot=size=160x120:rate=25:start_x=-0.$((7 + i % 3))$((i % 97)):start_y=0.$((i % 89)):start_scale=$((1 + i % 5))" ;;
  esac
  "$FFMPEG" -nostdin -loglevel error -f lavfi -i "$src" -t "$d" -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p -y "$out"
}
# A copy that a person would call the same video: re-encoded smaller at another frame rate.
make_copy() {
  "$FFMPEG" -nostdin -loglevel error -i "$1" -vf scale=128:96 -r 20 -c:v libx264 -crf 30 \
    -preset ultrafast -y "$2"
}
export -f make_clip make_copy
export FFMPEG

originals=$((N - N / 10))
if [ "$(find "$CLIPS" -name '*.mp4' | wc -l)" -ne "$N" ]; then
  echo "making $N clips in $CLIPS ..."
  seq 0 $((originals - 1)) | xargs -P "$JOBS" -I{} bash -c 'make_clip {} '"$CLIPS"'/clip-{}.mp4'
  seq 0 $((N - originals - 1)) | xargs -P "$JOBS" -I{} bash -c \
    'make_copy '"$CLIPS"'/clip-$(({} * 9)).mp4 '"$CLIPS"'/copy-{}.mp4'
fi

HOME_DIR=$WORK/home-$N
rm -rf "$HOME_DIR" && mkdir -p "$HOME_DIR"
run_detect() {
  local label=$1
  # GNU time: wall seconds and peak resident set of the process tree's largest member
  # (vizeru-cli itself; each child program's own peak is smaller).
  HOME=$HOME_DIR XDG_DATA_HOME=$HOME_DIR/.local/share /usr/bin/time -f "%e %M" -o "$WORK/time-$label" \
    "$CLI" detect "$CLIPS" --method visual --formats .mp4 --json >"$WORK/result-$label.json"
  read -r wall peak <"$WORK/time-$label"
  groups=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(len(d["groups"]), sum(len(g["files"]) for g in d["groups"]))' "$WORK/result-$label.json")
  echo "$label: ${wall} s wall, peak RSS $((peak / 1024)) MB, groups/files grouped: $groups"
}

echo "== $N clips, $(nproc) cores, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
run_detect cold
cold=$(cut -d' ' -f1 "$WORK/time-cold")
echo "   time per clip (hashing and everything else): $(awk -v w="$cold" -v n="$N" 'BEGIN {printf "%.3f", w/n}') s"
run_detect warm
echo "   load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# The query alone, as the engine runs it: every hash against every hash in batches of 200.
CACHE=$HOME_DIR/.local/share/VantrelVizeruCache/video_hashes/tmk_pdqf/v1
case "$(uname -m)" in aarch64|arm64) ARCH=arm64 ;; *) ARCH=x86_64 ;; esac
TOOLS=$(dirname "$CLI")/tools/hash/linux/$ARCH
find "$CACHE" -name '*.tmk' | sort >"$WORK/all.txt"
for program in hash-query hash-query-faiss; do
  [ -x "$TOOLS/$program" ] || continue
  start=$(date +%s.%N)
  split -l 200 -d -a 3 "$WORK/all.txt" "$WORK/batch-"
  status=ok
  for b in "$WORK"/batch-*; do
    "$TOOLS/$program" --c1 0.700000 --c2 0.700000 "$b" "$WORK/all.txt" >/dev/null 2>"$WORK/err" || status="exit $? ($(head -c 80 "$WORK/err"))"
  done
  rm -f "$WORK"/batch-*
  end=$(date +%s.%N)
  echo "query only, $program over $(wc -l <"$WORK/all.txt") hashes in batches of 200: $(awk -v s="$start" -v e="$end" 'BEGIN {printf "%.2f", e-s}') s [$status]"
done
