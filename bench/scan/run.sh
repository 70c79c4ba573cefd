#!/usr/bin/env bash
# Enumeration benchmark: vizeru-cli scan --json against find -printf over the same generated
# tree (200,000 entries, about 5 % videos), both with a warm page cache. Prints the median wall
# time of each, the ratio, and vizeru-cli's peak memory.
#   bench/scan/run.sh [BUILD_DIR] [ENTRIES]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
entries=${2:-200000}
cli=$build/bin/vizeru-cli
[ -x "$cli" ] || { echo "build vizeru-cli first ($cli)"; exit 1; }
command -v /usr/bin/time >/dev/null || apt-get install -y -q time >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
python3 "$here/make_tree.py" "$work/tree" "$entries"

formats=.mp4,.mov,.mkv,.ts,.mts,.m2ts,.avi,.wmv,.flv,.webm,.m4v,.mpg,.mpeg,.3gp,.f4v,.vob,.rmvb,.rm
find_args=()
for ext in ${formats//,/ }; do
  [ ${#find_args[@]} -gt 0 ] && find_args+=(-o)
  find_args+=(-iname "*$ext")
done

runs=7
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
measure() { # prints "seconds kilobytes"
  /usr/bin/time -f "%e %M" -o "$work/t" "$@" > "$work/out" 2>/dev/null
  cat "$work/t"
}

# Warm the page cache and check both see the same files.
find "$work/tree" -type f \( "${find_args[@]}" \) -printf '%s %T@ %p\n' > "$work/find.txt"
"$cli" scan "$work/tree" --formats "$formats" --json > "$work/cli.json"
found_find=$(wc -l < "$work/find.txt")
found_cli=$(python3 -c "import json,sys; print(len(json.load(open(sys.argv[1]))['files']))" "$work/cli.json")
echo "files found: find $found_find, vizeru-cli $found_cli"

for i in $(seq $runs); do measure find "$work/tree" -type f \( "${find_args[@]}" \) -printf '%s %T@ %p\n'; done > "$work/find.times"
for i in $(seq $runs); do measure "$cli" scan "$work/tree" --formats "$formats" --json; done > "$work/cli.times"

find_s=$(cut -d' ' -f1 "$work/find.times" | median)
cli_s=$(cut -d' ' -f1 "$work/cli.times" | median)
cli_kb=$(cut -d' ' -f2 "$work/cli.times" | sort -n | tail -1)
echo "find median wall:        ${find_s} s"
echo "vizeru-cli median wall:  ${cli_s} s"
echo "ratio:                   $(python3 -c "print(f'{$cli_s/$find_s:.2f}' if $find_s > 0 else 'n/a')")x (goal <= 1.3x)"
echo "vizeru-cli peak RSS:     $((cli_kb / 1024)) MB (goal < 150 MB)"
