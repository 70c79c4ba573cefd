#!/usr/bin/env bash
# Frame-sequence verification on generated families: clips made with ffmpeg from the sample
# videos (re-encodes, scale, crop, logo, large text, colour change, start trim, mirror) and pairs
# that must not match (reordered slideshow, mirrored pan against busy footage, 2 s excerpt of a
# longer clip). Prints, per pair, the TMK scores (hash-query, no thresholds) and what seq-match
# finds along the best alignment, so that thresholds can be chosen from the distances.
# Usage: bench/perception/families.sh [BUILD_DIR] [SEQ_MATCH]   (WORK_DIR for the clips)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build}
SEQ_MATCH=${2:-$BUILD_DIR/bin/seq-match}
case "$(uname -m)" in aarch64|arm64) ARCH=arm64 ;; *) ARCH=x86_64 ;; esac
TOOLS=$BUILD_DIR/bin/tools/hash/linux/$ARCH
W=${WORK_DIR:-${TMPDIR:-/tmp}/visual-families}
S=../shared/fixtures/tmk-samples/videos
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
mkdir -p "$W"
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
enc=(-an -c:v libx264 -preset ultrafast -pix_fmt yuv420p)

if [ ! -f "$W/done" ]; then
  for src in chair-orig-22-sd-bar pattern-longer-no-bar; do
    ff -i "$S/$src.mp4" -t 8 -vf scale=320:-2 "${enc[@]}" -crf 23 "$W/$src.mp4"
    b=$W/$src.mp4; o=$W/$src
    ff -i "$b" -r 24 "${enc[@]}" -crf 40 "$o-reencode.mp4"
    ff -i "$b" -vf scale=160:-2 "${enc[@]}" "$o-scale.mp4"
    ff -i "$b" -vf "crop=iw*0.94:ih*0.94,scale=320:-2" "${enc[@]}" "$o-crop.mp4"
    ff -i "$b" -vf "drawbox=x=8:y=8:w=iw/6:h=ih/10:color=white@0.8:t=fill" "${enc[@]}" "$o-logo.mp4"
    ff -i "$b" -vf "drawtext=fontfile=$FONT:text='BREAKING NEWS':fontsize=h/7:fontcolor=yellow:box=1:boxcolor=black@0.6:x=(w-tw)/2:y=(h-th)/2" "${enc[@]}" "$o-text.mp4"
    ff -i "$b" -vf "hue=h=70:s=0.6,eq=contrast=1.2" "${enc[@]}" "$o-colour.mp4"
    ff -ss 2 -i "$b" "${enc[@]}" "$o-trim2.mp4"
    ff -i "$b" -vf hflip "${enc[@]}" "$o-mirror.mp4"
  done
  # Slideshow of six pictures, two seconds each, in two orders that are not rotations.
  i=0
  for spec in "chair-orig-22-sd-bar 1" "chair-orig-22-sd-bar 15" "pattern-hd-no-bar 2" "doorknob-hd-no-bar 1" \
              "pattern-longer-no-bar 7" "chair-20-sd-bar 10"; do
    set -- $spec
    ff -ss "$2" -i "$S/$1.mp4" -frames:v 1 -vf scale=320:240 "$W/pic$i.png"; i=$((i + 1))
  done
  slideshow() {
    local out=$1; shift; local inputs=() n=0 pre="" chain=""
    for p in "$@"; do
      inputs+=(-loop 1 -t 2 -framerate 25 -i "$W/pic$p.png")
      pre+="[$n:v]setsar=1[v$n];"; chain+="[v$n]"; n=$((n + 1))
    done
    ff "${inputs[@]}" -filter_complex "$pre${chain}concat=n=$n:v=1:a=0,format=yuv420p" "${enc[@]}" "$out"
  }
  slideshow "$W/slides-a.mp4" 0 1 2 3 4 5
  slideshow "$W/slides-b.mp4" 3 5 1 0 4 2
  # A mirrored pan over one picture, and busy unrelated footage of the same length.
  ff -ss 1 -i "$S/doorknob-hd-no-bar.mp4" -frames:v 1 "$W/door.png"
  ff -loop 1 -framerate 25 -t 8 -i "$W/door.png" -vf "crop=480:360:x='t*90':y=100,scale=320:240,hflip" "${enc[@]}" "$W/pan-mirrored.mp4"
  ff -f lavfi -i "life=seed=7:size=320x240:rate=25:ratio=0.3:mold=10" -t 8 "${enc[@]}" "$W/busy.mp4"
  # A 2 s excerpt of a longer clip.
  ff -i "$S/chair-orig-22-sd-bar.mp4" -t 7 -vf scale=320:-2 "${enc[@]}" "$W/long7.mp4"
  ff -ss 3 -i "$W/long7.mp4" -t 2 "${enc[@]}" "$W/short2.mp4"
  touch "$W/done"
fi

for f in "$W"/*.mp4; do
  [ -f "${f%.mp4}.seq" ] || "$TOOLS/video-hash" -f "$(command -v ffmpeg)" -i "$f" -o "${f%.mp4}.tmk" -s "${f%.mp4}.seq"
done

pairs=()
for src in chair-orig-22-sd-bar pattern-longer-no-bar; do
  for v in reencode scale crop logo text colour trim2 mirror; do pairs+=("$src $src-$v"); done
done
pairs+=("slides-a slides-b" "pan-mirrored busy" "long7 short2" "chair-orig-22-sd-bar pattern-longer-no-bar"
        "chair-orig-22-sd-bar busy" "pattern-longer-no-bar slides-a")
for p in "${pairs[@]}"; do
  set -- $p
  printf '%s\n' "$W/$1.tmk" >"$W/n.txt"; printf '%s\n' "$W/$2.tmk" >"$W/h.txt"
  tmk=$("$TOOLS/hash-query" "$W/n.txt" "$W/h.txt" | cut -d' ' -f1-2)
  seq=$("$SEQ_MATCH" ${MIRROR:+--mirror} "$W/$1.seq" "$W/$2.seq" | cut -d' ' -f3-)
  printf '%-48s tmk %s  %s\n' "$1 ~ $2" "$tmk" "$seq"
done
