#!/usr/bin/env bash
# Builds a semantic model package and a model site that lists it.
#
#   model-package/build.sh --test-model      --base-url URL OUTDIR
#   model-package/build.sh --model-dir DIR   --base-url URL OUTDIR
#
# Writes OUTDIR/clip/clip-models.json and the zip it names (OUTDIR/clip/packages/…), so that
# serving OUTDIR at URL is a complete model site. --model-dir takes a CLIP vision model folder
# holding config.json and onnx/vision_model_quantized.onnx; --test-model generates a small
# deterministic stand-in. Other options:
#   --id ID             package id (default clip-vit-base-patch32)
#   --version V         package version (default 1.0.0)
#   --model-repo REPO   folder below model-cache/ (default Xenova/<id> for the three known ids)
#   --model-name NAME   display name for ids the application does not know
#   --arch ARCH         x86_64 or arm64 (default: this machine)
#   --ort-dir DIR       node_modules holding onnxruntime-node (default: what scripts/setup.sh
#                       installed, build/model-package-npm/node_modules)
# An existing manifest in OUTDIR keeps its other packages; an entry of the same id, platform
# and arch is replaced. The manifest entry is printed on standard output.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo_root=$(cd "$here/.." && pwd)
PYTHON=/usr/bin/python3

usage() { sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

model_source="" model_dir="" base_url="" id="clip-vit-base-patch32" version="1.0.0"
model_repo="" model_name="" arch="" out_dir=""
ort_dir=${VIZERU_ONNXRUNTIME_NODE_MODULES:-$repo_root/build/model-package-npm/node_modules}
while (($#)); do
  case "$1" in
    --test-model) model_source=test; shift ;;
    --model-dir) model_source=dir; model_dir=${2:?}; shift 2 ;;
    --base-url) base_url=${2:?}; shift 2 ;;
    --id) id=${2:?}; shift 2 ;;
    --version) version=${2:?}; shift 2 ;;
    --model-repo) model_repo=${2:?}; shift 2 ;;
    --model-name) model_name=${2:?}; shift 2 ;;
    --arch) arch=${2:?}; shift 2 ;;
    --ort-dir) ort_dir=${2:?}; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) [ -z "$out_dir" ] || usage; out_dir=$1; shift ;;
  esac
done
[ -n "$model_source" ] && [ -n "$base_url" ] && [ -n "$out_dir" ] || usage

case "$id" in
  ""|.|..|*/*|*\\*) echo "package id must be a plain folder name: '$id'" >&2; exit 2 ;;
esac
if [ -z "$arch" ]; then
  case "$(uname -m)" in
    aarch64|arm64) arch=arm64 ;;
    *) arch=x86_64 ;;
  esac
fi
case "$arch" in
  x86_64) node_arch=x64 ;;
  arm64) node_arch=arm64 ;;
  *) echo "unsupported arch '$arch'" >&2; exit 2 ;;
esac
if [ -z "$model_repo" ]; then
  case "$id" in
    clip-vit-base-patch32|clip-vit-base-patch16|clip-vit-large-patch14) model_repo="Xenova/$id" ;;
    *) model_repo="Xenova/clip-vit-base-patch32" ;;
  esac
fi

ort="$ort_dir/onnxruntime-node"
common="$ort_dir/onnxruntime-common"
if [ ! -f "$ort/package.json" ] || [ ! -f "$common/package.json" ]; then
  echo "onnxruntime-node not found in $ort_dir; run scripts/setup.sh (or pass --ort-dir)" >&2
  exit 1
fi
binaries=$(ls -d "$ort"/bin/napi-v*/linux/"$node_arch" 2>/dev/null | head -n1)
[ -n "$binaries" ] || { echo "no linux/$node_arch binaries in $ort" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root="$stage/$id-$version"
mkdir -p "$root/lib" "$root/node_modules/onnxruntime-node" "$root/model-cache/$model_repo"

# The script.
cp "$here/lib/clip-video-match.mjs" "$root/lib/"

# onnxruntime-node with this platform's binaries only, and the one package it needs at run
# time (the others serve its download step, which the package never runs).
cp "$ort/package.json" "$root/node_modules/onnxruntime-node/"
[ -f "$ort/LICENSE" ] && cp "$ort/LICENSE" "$root/node_modules/onnxruntime-node/"
cp -r "$ort/dist" "$root/node_modules/onnxruntime-node/"
rel=${binaries#"$ort"/}
mkdir -p "$root/node_modules/onnxruntime-node/$rel"
cp -r "$binaries"/. "$root/node_modules/onnxruntime-node/$rel/"
cp -r "$common" "$root/node_modules/"
cat > "$root/package.json" <<EOF
{
  "name": "$id",
  "version": "$version",
  "private": true,
  "type": "module"
}
EOF

# The model.
model_out="$root/model-cache/$model_repo"
if [ "$model_source" = test ]; then
  "$PYTHON" "$here/test-model/make_test_model.py" "$model_out"
else
  for f in config.json onnx/vision_model_quantized.onnx; do
    [ -f "$model_dir/$f" ] || { echo "$model_dir/$f is missing" >&2; exit 1; }
  done
  mkdir -p "$model_out/onnx"
  cp "$model_dir/config.json" "$model_out/"
  cp "$model_dir/onnx/vision_model_quantized.onnx" "$model_out/onnx/"
fi

mkdir -p "$out_dir/clip/packages"
zip_name="$id-$version-linux-$arch.zip"
base_url=${base_url%/}

"$PYTHON" - "$stage" "$id-$version" "$out_dir" "$zip_name" "$base_url" "$id" "$version" "$arch" \
    "$model_repo" "$model_name" <<'PY'
import hashlib, json, os, sys, zipfile
from datetime import datetime, timezone

stage, top, out_dir, zip_name, base_url, pid, version, arch, repo, name = sys.argv[1:]
zip_path = os.path.join(out_dir, "clip", "packages", zip_name)

# Fixed order and timestamps: the same inputs give the same bytes, so the checksum is stable.
with zipfile.ZipFile(zip_path + ".part", "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
    for folder, dirs, files in os.walk(os.path.join(stage, top)):
        dirs.sort()
        for f in sorted(files):
            full = os.path.join(folder, f)
            arc = os.path.relpath(full, stage)
            info = zipfile.ZipInfo(arc, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            mode = os.stat(full).st_mode & 0o777
            info.external_attr = (0o100000 | mode) << 16
            with open(full, "rb") as src:
                z.writestr(info, src.read())
os.replace(zip_path + ".part", zip_path)

digest = hashlib.sha256()
with open(zip_path, "rb") as f:
    for chunk in iter(lambda: f.read(1 << 20), b""):
        digest.update(chunk)

dimension = None
config = os.path.join(stage, top, "model-cache", repo, "config.json")
try:
    with open(config) as f:
        cfg = json.load(f)
    dimension = cfg.get("projection_dim") or cfg.get("hidden_size")
except (OSError, ValueError):
    pass

entry = {
    "id": pid,
    "version": version,
    "platform": "linux",
    "arch": arch,
    "download_url": f"{base_url}/clip/packages/{zip_name}",
    "sha256": digest.hexdigest(),
    "size_bytes": os.path.getsize(zip_path),
    "entry_path": "lib/clip-video-match.mjs",
    "model_repo": repo,
}
if name:
    entry["model_name"] = name
if isinstance(dimension, int):
    entry["embedding_dimension"] = dimension

manifest_path = os.path.join(out_dir, "clip", "clip-models.json")
packages = []
if os.path.exists(manifest_path):
    with open(manifest_path) as f:
        old = json.load(f)
    packages = [p for p in old.get("packages", [])
                if not (p.get("id") == pid and p.get("platform") == "linux" and p.get("arch") == arch)]
packages.append(entry)
manifest = {
    "published_at": datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
    "packages": packages,
}
with open(manifest_path + ".part", "w") as f:
    json.dump(manifest, f, indent=2)
    f.write("\n")
os.replace(manifest_path + ".part", manifest_path)
print(json.dumps(entry, indent=2))
PY
