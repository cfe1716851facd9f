#!/usr/bin/env bash
# Tag mode against loudgain (Debian's ReplayGain 2.0 scanner) on the same folder of FLAC files:
# wall time of `sonavel-cli --tag` with its default jobs, and of `loudgain -s e` on copies, side by
# side in one run, and how far their track gains lie apart. Run by hand; not part of CI.
#
#   bench/tag.sh [build-dir]
#
# Makes FILES (200) stereo 44.1 kHz FLAC files of SECONDS_PER_FILE (180) s of pink noise at varied
# levels; needs some 4 GB free in $TMPDIR at the defaults.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
cli=$build/bin/sonavel-cli
ffmpeg=$(command -v ffmpeg)
files=${FILES:-200}
duration=${SECONDS_PER_FILE:-180}

if [ ! -x "$cli" ]; then
    echo "no $cli: build the sonavel-cli target first" >&2
    exit 1
fi
if ! command -v loudgain >/dev/null; then
    echo "installing Debian's loudgain" >&2
    if [ "$(id -u)" -eq 0 ]; then
        apt-get install -y loudgain >/dev/null
    else
        sudo apt-get install -y loudgain >/dev/null
    fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" "$work/sonavel" "$work/loudgain"

echo "making $files FLAC files of $duration s" >&2
for i in $(seq 1 "$files"); do
    level=$(( -(i % 20) - 4 ))
    "$ffmpeg" -v error -y -f lavfi \
        -i "anoisesrc=color=pink:duration=$duration:sample_rate=44100:amplitude=0.5:seed=$i" \
        -af "volume=${level}dB,lowpass=f=12000" -ac 2 -c:a flac "$work/sonavel/track$(printf %03d "$i").flac"
done
cp "$work"/sonavel/*.flac "$work/loudgain/"
sync

seconds() { date +%s.%N; }

start=$(seconds)
"$cli" --tag -q "$work/sonavel" >/dev/null
sonavel=$(echo "$(seconds) - $start" | bc)

start=$(seconds)
loudgain -q -s e "$work"/loudgain/*.flac >/dev/null
loudgain_time=$(echo "$(seconds) - $start" | bc)

# Track gains side by side, as each wrote them.
worst=0
for f in "$work"/sonavel/*.flac; do
    name=$(basename "$f")
    ours=$("$ffmpeg" -v error -i "$f" -f ffmetadata - | sed -n 's/^REPLAYGAIN_TRACK_GAIN=\([-0-9.]*\).*/\1/p')
    theirs=$("$ffmpeg" -v error -i "$work/loudgain/$name" -f ffmetadata - |
        sed -n 's/^REPLAYGAIN_TRACK_GAIN=\([-0-9.]*\).*/\1/p')
    worst=$(echo "d = $ours - $theirs; if (d < 0) d = -d; if (d > $worst) d else $worst" | bc)
done

printf 'files: %d x %d s FLAC, %d cores\n' "$files" "$duration" "$(nproc)"
printf 'sonavel-cli --tag:  %8.2f s\n' "$sonavel"
printf 'loudgain -s e:      %8.2f s\n' "$loudgain_time"
printf 'ratio:              %8.2f x\n' "$(echo "$loudgain_time / $sonavel" | bc -l)"
printf 'largest track gain difference: %s dB\n' "$worst"
