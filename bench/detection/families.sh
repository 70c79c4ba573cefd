#!/usr/bin/env bash
# Grouping recall and false groups on generated families: each family is a source clip and its
# copies (re-encode, half scale, 6 % crop, logo, colour change, 2 s start trim, and the fixture's
# own grey/sepia/logo variants); the pairs that must not group are the other sources. Runs the
# command line's detect with the audio and visual methods and prints, per method, how many
# same-family pairs share a group (recall), how many groups mix families, and every family that
# was split. For the visual method it also prints what grouping by the union of matched pairs
# (chains allowed) would give on the same pairs: the query program's pairs at 0.7/0.7 over the
# run's cached hashes, each verified by its frame sequences (seq-match).
# Usage: bench/detection/families.sh [BUILD_DIR]   (WORK_DIR keeps the clips between runs)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build}
CLI=$BUILD_DIR/bin/vizeru-cli
S=$PWD/../shared/fixtures/tmk-samples/videos
W=${WORK_DIR:-${TMPDIR:-/tmp}/detection-families}
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
enc=(-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 96k)
mkdir -p "$W/lib"
if [ ! -f "$W/done" ]; then
  # family name = the part of the file name before "__"
  for src in chair-orig-22-sd-bar pattern-hd-no-bar doorknob-hd-no-bar; do
    f=$S/$src.mp4; o=$W/lib/$src
    ff -i "$f" -vf scale=640:-2 "${enc[@]}" -crf 23 "${o}__base.mp4"
    ff -i "$f" -vf scale=640:-2 "${enc[@]}" -crf 38 -b:a 48k "${o}__reencode.mkv"
    ff -i "$f" -vf scale=320:-2 "${enc[@]}" "${o}__half.mp4"
    ff -i "$f" -vf "crop=iw*0.94:ih*0.94,scale=640:-2" "${enc[@]}" "${o}__crop.mp4"
    ff -i "$f" -vf "scale=640:-2,drawbox=x=8:y=8:w=iw/6:h=ih/10:color=white@0.8:t=fill" "${enc[@]}" "${o}__logo.mp4"
    ff -i "$f" -vf "scale=640:-2,hue=h=70:s=0.6,eq=contrast=1.2" "${enc[@]}" "${o}__colour.mp4"
  done
  # A start trim of 2 s only where the clip is long enough to keep most of it.
  ff -ss 2 -i "$S/chair-orig-22-sd-bar.mp4" -vf scale=640:-2 "${enc[@]}" "$W/lib/chair-orig-22-sd-bar__trim2.mp4"
  for v in chair-22-sd-grey-bar chair-22-sd-sepia-bar chair-22-with-large-logo-bar chair-22-with-small-logo-bar; do
    cp "$S/$v.mp4" "$W/lib/chair-orig-22-sd-bar__$v.mp4"
  done
  for v in pattern-sd-grey-bar pattern-sd-with-large-logo-bar pattern-sd-with-small-logo-bar; do
    cp "$S/$v.mp4" "$W/lib/pattern-hd-no-bar__$v.mp4"
  done
  # Unrelated footage with sound: noise-modulated tones and moving test patterns, 10 s each.
  for i in 1 2 3; do
    ff -f lavfi -i "life=seed=$i:size=320x240:rate=25:ratio=0.3:mold=10" \
       -f lavfi -i "anoisesrc=seed=$i:color=pink:duration=10,volume=0.5" -t 10 -shortest "${enc[@]}" "$W/lib/other${i}__base.mp4"
  done
  touch "$W/done"
fi
export HOME=$W/home XDG_DATA_HOME=$W/data XDG_CONFIG_HOME=$W/config XDG_CACHE_HOME=$W/cache
rm -rf "$W/home" "$W/data" "$W/config" "$W/cache"; mkdir -p "$HOME"
for method in audio visual; do
  "$CLI" detect "$W/lib" --method "$method" --formats .mp4,.mkv --json >"$W/$method.json" || true
  python3 - "$W/$method.json" "$W/lib" "$method" <<'PY'
import json, sys, os, itertools, collections
out = json.load(open(sys.argv[1])); lib = sys.argv[2]; method = sys.argv[3]
fam = lambda p: os.path.basename(p).split("__")[0]
files = sorted(os.listdir(lib)); members = collections.defaultdict(list)
for f in files: members[fam(f)].append(f)
group_of = {}
for i, g in enumerate(out.get("groups", [])):
    for p in g["files"]: group_of[os.path.basename(p)] = i
true_pairs = [(a, b) for fs in members.values() for a, b in itertools.combinations(fs, 2)]
found = sum(1 for a, b in true_pairs if a in group_of and group_of[a] == group_of.get(b))
mixed = sum(1 for g in out.get("groups", []) if len({fam(p) for p in g["files"]}) > 1)
print(f"{method}: {found}/{len(true_pairs)} same-family pairs share a group "
      f"(recall {found / max(1, len(true_pairs)):.2f}); {len(out.get('groups', []))} groups, {mixed} mix families; "
      f"unexamined {out.get('unexamined_files')}, not comparable {out.get('not_comparable_files')}")
for name, fs in sorted(members.items()):
    groups = collections.Counter(group_of.get(f, None) for f in fs)
    if len(fs) > 1 and (len(groups) > 1 or None in groups):
        print(f"  split: {name}: " + ", ".join(f"{f.split('__')[1]}->{group_of.get(f, '-')}" for f in fs))
PY
done

# Union of the verified pairs against the run's groups, from the hashes the run cached.
T=$BUILD_DIR/bin/tools/hash/linux/$(case "$(uname -m)" in aarch64|arm64) echo arm64 ;; *) echo x86_64 ;; esac)
V=$(find "$W/data" -type d -path '*tmk_pdqf/v1' | head -1)
ls "$V"/*.tmk >"$W/all.txt"
"$T/hash-query" --c1 0.7 --c2 0.7 "$W/all.txt" "$W/all.txt" >"$W/pairs.txt"
awk '{ print $3; print $4 }' "$W/pairs.txt" | sed 's/\.tmk$/.seq/' | xargs -r -n 2 "$BUILD_DIR/bin/seq-match" >"$W/verified.txt" || true
python3 - "$V" "$W" <<'PY'
import json, glob, os, sys, itertools, collections
v, w = sys.argv[1], sys.argv[2]
name = {j[:-5]: os.path.basename(json.load(open(j))["original_path"]) for j in glob.glob(v + "/*.json")}
fam = lambda f: f.split("__")[0]
edges = set()
for l in open(w + "/verified.txt"):
    p = l.split(); a, b = name.get(p[0][:-4]), name.get(p[1][:-4])
    if a and b and a != b and "accepted=1" in l: edges.add(frozenset((a, b)))
files = sorted(os.listdir(w + "/lib")); parent = {f: f for f in files}
def find(x):
    while parent[x] != x: x = parent[x]
    return x
for e in edges:
    a, b = tuple(e); parent[find(a)] = find(b)
members = collections.defaultdict(list)
for f in files: members[fam(f)].append(f)
true = [frozenset(p) for fs in members.values() for p in itertools.combinations(fs, 2)]
print(f"visual, union of verified pairs: {sum(1 for t in true if len({find(x) for x in t}) == 1)}/{len(true)} same-family pairs "
      f"share a component; {sum(1 for t in true if t in edges)} matched directly; "
      f"{sum(1 for e in edges if len({fam(x) for x in e}) > 1)} pairs across families")
PY
