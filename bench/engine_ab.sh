#!/usr/bin/env bash
# Two builds of sonavel-engine side by side on one file, runs alternated so the machine's load falls
# on both alike: wall time, user and system CPU and voluntary context switches of a dry run with one
# job (the analysis). Run by hand; not part of CI.
#
#   bench/engine_ab.sh OLD-ENGINE NEW-ENGINE [build-dir] [runs]
#
# The source is a 10-minute stereo 48 kHz 24-bit WAV of a sine.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
old=$(realpath "$1")
new=$(realpath "$2")
build=$(cd "${3:-$here/../build}" && pwd)
runs=${4:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -f lavfi -i "sine=f=440:d=600" -ac 2 -ar 48000 -c:a pcm_s24le "$work/long.wav"
for variant in old new; do
    mkdir -p "$work/$variant/bin" "$work/$variant/libexec/sonavel"
    cp "$build/bin/sonavel-cli" "$work/$variant/bin/"
done
cp "$old" "$work/old/libexec/sonavel/sonavel-engine"
cp "$new" "$work/new/libexec/sonavel/sonavel-engine"

for ((i = 0; i < runs; ++i)); do
    for variant in old new; do
        /usr/bin/time -f "$variant %e %U %S %w" "$work/$variant/bin/sonavel-cli" -n -q -j 1 -o "$work/out" \
            "$work/long.wav" 2>>"$work/times" >/dev/null
    done
done
grep -E '^(old|new) ' "$work/times" | sort -k1,1 -k2,2n | awk '
    { wall[$1] = wall[$1] " " $2; user[$1] += $3; sys[$1] += $4; waits[$1] += $5; n[$1]++ }
    END {
        for (v in n) printf "%s: wall%s s, user %.2f s, sys %.2f s, %d voluntary switches (means)\n",
            v, wall[v], user[v] / n[v], sys[v] / n[v], waits[v] / n[v]
    }'
