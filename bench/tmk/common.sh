# Sourced by the bench/tmk scripts: where the programs and the generated inputs are.
# BUILD_DIR (first argument or environment, default build-tmk), WORK_DIR (default $TMPDIR/tmk-bench).
BUILD_DIR=${1:-${BUILD_DIR:-build-tmk}}
BIN=$BUILD_DIR/bin
case "$(uname -m)" in aarch64|arm64) ARCH=arm64 ;; *) ARCH=x86_64 ;; esac
TOOLS=$BIN/tools/hash/linux/$ARCH
WORK=${WORK_DIR:-${TMPDIR:-/tmp}/tmk-bench}

field() { sed -E "s/.*$1=([0-9.]+).*/\1/"; }
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
