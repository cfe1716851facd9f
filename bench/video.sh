#!/usr/bin/env bash
# A long video through the remux: the engine's peak resident size and the time of the whole job against
# ffmpeg re-encoding the audio alone. Run by hand; not part of CI.
#
#   bench/video.sh [build-dir] [minutes]
#
# The source (made here, not kept): MINUTES (default 120) of 320x240 H.264 at 25 fps with a 48 kHz
# stereo AAC track, in MP4.
#   ffmpeg    ffmpeg -i in.mp4 -map 0 -c:v copy -c:a aac out.mp4   (no measuring, no gain)
#   sonavel   sonavel-cli -j 1 -f keep: every track measured, written with its gain, measured again
#   engine    one remux request alone, with /usr/bin/time's peak resident size
# Each once: the runs are long; the machine's load is printed beside them.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
minutes=${2:-120}
cli=$build/bin/sonavel-cli
engine=$build/libexec/sonavel/sonavel-engine
ffmpeg=$(command -v ffmpeg)
for program in "$cli" "$engine"; do
    [ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" "$work/in" "$work/out"

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
seconds=$((minutes * 60))

echo "video: making a $minutes-minute 320x240 H.264 + AAC MP4"
"$ffmpeg" -v error -y -f lavfi -i "testsrc=size=320x240:rate=25:duration=$seconds" \
    -f lavfi -i "anoisesrc=color=pink:duration=$seconds:sample_rate=48000:amplitude=0.2:seed=5" \
    -filter_complex "[1]pan=stereo|c0=c0|c1=0.8*c0[a]" -map 0:v -map "[a]" \
    -c:v libx264 -preset ultrafast -g 250 -c:a aac -b:a 160k "$work/in/long.mp4"
ls -l "$work/in/long.mp4" | awk '{ printf "video: source %.0f MB\n", $5 / 1048576 }'
echo "video: load before: $(cut -d' ' -f1-3 /proc/loadavg)"

start=$(now)
"$ffmpeg" -v error -y -i "$work/in/long.mp4" -map 0 -c:v copy -c:a aac "$work/ffmpeg.mp4"
end=$(now)
reference=$(calc "$end - $start")

start=$(now)
"$cli" -j 1 -q -t -23 -o "$work/out" "$work/in/long.mp4" >/dev/null
end=$(now)
job=$(calc "$end - $start")

# The remux alone, as the job's second pass runs it.
if [ -x /usr/bin/time ]; then
    source=$(printf %s "$work/in/long.mp4" | base64 -w0)
    output=$(printf %s "$work/engine.mp4" | base64 -w0)
    printf '{"id":1,"op":"remux","sourceBase64":"%s","outputBase64":"%s","muxer":"mp4","tracks":[{"stream":1,"gainDB":-3,"limiterCeilingDBTP":-1,"limiterAllowanceDB":6}]}\n' \
        "$source" "$output" | /usr/bin/time -v -o "$work/time.txt" "$engine" | grep -q '"result"'
    rss=$(awk '/Maximum resident set size/ { printf "%.1f", $NF / 1024 }' "$work/time.txt")
    remux=$(awk -F': ' '/Elapsed/ { split($2, t, ":"); s = 0; for (i = 1; i in t; ++i) s = s * 60 + t[i]; print s }' "$work/time.txt")
else
    rss="(no /usr/bin/time)"
    remux="-"
fi

echo "video: load after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'video: %d min 320x240 + 48 kHz stereo AAC\n' "$minutes"
printf '  ffmpeg -c:v copy -c:a aac   %8.1f s\n' "$reference"
printf '  sonavel job (3 passes)      %8.1f s   %.2fx ffmpeg\n' "$job" "$(calc "$job / $reference")"
printf '  engine remux pass alone     %8s s   peak RSS %s MB\n' "$remux" "$rss"
