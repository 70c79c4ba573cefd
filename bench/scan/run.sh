#!/usr/bin/env bash
# Enumeration benchmark: vizeru-cli scan --json against find -printf with the 18 built-in
# formats over the same generated tree (1,000,000 entries by default: 50,000 folders, about
# 5 % of the files videos), both with a warm page cache, alternating run by run so that both
# see the same load. Prints each one's wall time (median, fastest, slowest) and CPU time beside
# the other's, the ratio, vizeru-cli's peak memory, and the load average before and after.
#   bench/scan/run.sh [BUILD_DIR] [ENTRIES]
#   RUNS=9 TREE=/var/tmp/tree bench/scan/run.sh    keep (or reuse) the tree in TREE
#   NICE=-15 bench/scan/run.sh                     measured commands at a higher priority (root)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
entries=${2:-1000000}
runs=${RUNS:-7}
nice=${NICE:-0}
cli=$build/bin/vizeru-cli
[ -x "$cli" ] || { echo "build vizeru-cli first ($cli)"; exit 1; }
command -v /usr/bin/time >/dev/null || apt-get install -y -q time >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
tree=${TREE:-$work/tree}
[ -d "$tree" ] || python3 "$here/make_tree.py" "$tree" "$entries"

formats=.mp4,.mov,.mkv,.ts,.mts,.m2ts,.avi,.wmv,.flv,.webm,.m4v,.mpg,.mpeg,.3gp,.f4v,.vob,.rmvb,.rm
find_args=()
for ext in ${formats//,/ }; do
  [ ${#find_args[@]} -gt 0 ] && find_args+=(-o)
  find_args+=(-iname "*$ext")
done

measure() { # appends "wall cpu kilobytes" to the file named first
  local out=$1; shift
  nice -n "$nice" /usr/bin/time -f "%e %U %S %M" -o "$work/t" "$@" > "$work/out" 2>/dev/null
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/t" >> "$out"
}
# "median (fastest-slowest)" of a column
spread() {
  cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END { printf "%.2f (%.2f-%.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
median() { cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors, nice $nice"
# Warm the page cache and check both see the same files.
find "$tree" -type f \( "${find_args[@]}" \) -printf '%s %T@ %p\n' > "$work/find.txt"
"$cli" scan "$tree" --formats "$formats" --json > "$work/cli.json"
found_find=$(wc -l < "$work/find.txt")
found_cli=$(python3 -c "import json,sys; print(len(json.load(open(sys.argv[1]))['files']))" "$work/cli.json")
echo "files found: find $found_find, vizeru-cli $found_cli"

: > "$work/find.times"
: > "$work/cli.times"
for i in $(seq "$runs"); do
  measure "$work/find.times" find "$tree" -type f \( "${find_args[@]}" \) -printf '%s %T@ %p\n'
  measure "$work/cli.times" "$cli" scan "$tree" --formats "$formats" --json
done

echo "$runs runs each, seconds: median (fastest-slowest)"
printf '  %-12s wall %-22s cpu %s\n' "find" "$(spread "$work/find.times" 1)" "$(spread "$work/find.times" 2)"
printf '  %-12s wall %-22s cpu %s\n' "vizeru-cli" "$(spread "$work/cli.times" 1)" "$(spread "$work/cli.times" 2)"
find_s=$(median "$work/find.times" 1)
cli_s=$(median "$work/cli.times" 1)
echo "  ratio of the medians: $(python3 -c "print(f'{$cli_s/$find_s:.2f}' if $find_s > 0 else 'n/a')") x find (goal: under 1.0 s for 1,000,000 entries)"
echo "  vizeru-cli peak RSS: $(($(cut -d' ' -f3 "$work/cli.times" | sort -n | tail -1) / 1024)) MiB"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
