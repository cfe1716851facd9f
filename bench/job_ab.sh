#!/usr/bin/env bash
# Two builds of Sonavel side by side on whole normalise-and-verify jobs, runs alternated so the machine's
# load falls on both alike: the median wall time of sonavel-cli -j 1 per case, and the new build's ratio to
# the old one's. Both builds need sonavel-cli and sonavel-engine (their protocols must match). Run by hand;
# not part of CI.
#
#   bench/job_ab.sh OLD-BUILD-DIR NEW-BUILD-DIR [runs]
#
# Sources: a 5-minute stereo 48 kHz 24-bit WAV of speech-like bursts over a tone, and 100 one-second WAVs.
# Cases: to 24-bit WAV, to 24-bit WAV with the limiter, to MP3, and the 100 short files to 24-bit WAV.
set -euo pipefail

old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
runs=${3:-5}
for build in "$old" "$new"; do
    for program in bin/sonavel-cli libexec/sonavel/sonavel-engine; do
        [ -x "$build/$program" ] || { echo "no $build/$program: build first" >&2; exit 1; }
    done
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config

mkdir -p "$work/in"
ffmpeg -v error -f lavfi -i "aevalsrc=0.3*sin(2*PI*220*t)*lt(mod(t\,1.3)\,0.8)+0.02*sin(2*PI*3000*t):s=48000:d=300" \
    -ac 2 -c:a pcm_s24le "$work/in/long.wav"
mkdir -p "$work/in/short"
for ((i = 0; i < 100; ++i)); do
    ffmpeg -v error -f lavfi -i "sine=f=$((200 + i * 7)):d=1:sample_rate=48000" -af "volume=-$((i % 20))dB" \
        -c:a pcm_s16le "$work/in/short/cue$i.wav"
done

cases=("wav|-f wav|$work/in/long.wav" "wav, limited|-f wav --limit|$work/in/long.wav"
    "mp3|-f mp3|$work/in/long.wav" "100 × 1 s wav|-f wav|$work/in/short")
for ((i = 0; i < runs; ++i)); do
    for entry in "${cases[@]}"; do
        IFS='|' read -r name flags input <<<"$entry"
        for variant in old new; do
            build=$old
            [ "$variant" = new ] && build=$new
            rm -rf "$work/out"
            start=$(date +%s.%N)
            # shellcheck disable=SC2086
            "$build/bin/sonavel-cli" -q -j 1 -t -16 $flags -o "$work/out" "$input" >/dev/null
            end=$(date +%s.%N)
            echo "$name|$variant|$(echo "$end - $start" | bc)" >>"$work/times"
        done
    done
done
for entry in "${cases[@]}"; do
    IFS='|' read -r name _ _ <<<"$entry"
    o=$(grep -F "$name|old|" "$work/times" | cut -d'|' -f3 | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    n=$(grep -F "$name|new|" "$work/times" | cut -d'|' -f3 | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    printf "%-14s old %6.2f s  new %6.2f s  new/old %.2f\n" "$name" "$o" "$n" "$(echo "$n / $o" | bc -l)"
done
