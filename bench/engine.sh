#!/usr/bin/env bash
# Analysis and whole-job speed against the decode floor, and a batch of short cues against one
# ffmpeg decoding them all. Run by hand; not part of CI.
#
#   bench/engine.sh [build-dir]
#
# Per 5-minute stereo 48 kHz file (WAV, MP3 320k, AAC 256k), each the median of 5 runs:
#   floor     ffmpeg -i f -f null -   (the decode alone, one process)
#   analysis  sonavel-engine started, one measure request answered (decode + meter, ~20 ms start)
#   render    the render step alone: sonavel-engine started, one render request answered (-3 dB,
#             the job's codec: 24-bit WAV, LAME V2, AAC 256k)
#   job       sonavel-cli -j 1: measure, render, verify, place, all in the engine (WAV → 24-bit WAV,
#             MP3 → MP3, AAC → AAC, as the source's own format)
# Then 120 one-second WAVs: sonavel-cli with 3 jobs against ffmpeg decoding them in one process (concat),
# and the engine's peak resident size rendering a 5-minute and a 4-hour file (mono 8 kHz WAV, -3 dB).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
cli=$build/bin/sonavel-cli
engine=$build/libexec/sonavel/sonavel-engine
ffmpeg=$(command -v ffmpeg)
for program in "$cli" "$engine"; do
    [ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
done
runs=5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
# Median wall seconds of $runs runs of the command.
median() {
    local times=()
    for _ in $(seq "$runs"); do
        local start end
        start=$(now)
        "$@" >/dev/null 2>&1 </dev/null
        end=$(now)
        times+=("$(calc "$end - $start")")
    done
    printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

# Music-like material: pink noise under a slow swell, and a few tones.
"$ffmpeg" -v error -y -f lavfi -i "anoisesrc=color=pink:duration=300:sample_rate=48000:amplitude=0.3:seed=3" \
    -f lavfi -i "aevalsrc=0.1*sin(2*PI*220*t)*(1+sin(2*PI*0.05*t))|0.1*sin(2*PI*330*t):s=48000:d=300" \
    -filter_complex "[0][1]amerge=inputs=2,pan=stereo|c0=c0+c1|c1=c0+c2" -c:a pcm_s24le "$work/long.wav"
"$ffmpeg" -v error -y -i "$work/long.wav" -c:a libmp3lame -b:a 320k "$work/long.mp3"
"$ffmpeg" -v error -y -i "$work/long.wav" -c:a aac -b:a 256k "$work/long.m4a"

# One engine, one request: the analysis as a job sees it, plus the engine's own start.
cat >"$work/measure.sh" <<MEASURE
#!/usr/bin/env bash
path=\$(printf %s "\$1" | base64 -w0)
printf '{"id":1,"op":"measure","pathBase64":"%s"}\n' "\$path" | "$engine" | grep -q '"result"'
MEASURE
# One engine, one render request: the third argument is its "renderSpec" object.
cat >"$work/render.sh" <<RENDER
#!/usr/bin/env bash
rm -f "\$2"
source=\$(printf %s "\$1" | base64 -w0)
output=\$(printf %s "\$2" | base64 -w0)
printf '{"id":1,"op":"render","sourceBase64":"%s","outputBase64":"%s","renderSpec":%s}\n' "\$source" "\$output" "\$3" |
    "$engine" | grep -q '"result"'
RENDER
chmod +x "$work/measure.sh" "$work/render.sh"
engineStart=$(median "$engine" </dev/null)
ffmpegStart=$(median "$ffmpeg" -hide_banner -version)

printf '\n| per 5-minute stereo file | floor s | analysis s | analysis / floor | render alone s | -j 1 job s | job / floor |\n'
printf '|---|---|---|---|---|---|---|\n'
declare -A container=([wav]=wav [mp3]=mp3 [m4a]=m4a)
for kind in wav mp3 m4a; do
    file=$work/long.$kind
    floor=$(median "$ffmpeg" -hide_banner -nostats -i "$file" -f null -)
    analysis=$(median "$work/measure.sh" "$file")
    render=$(median "$work/render.sh" "$file" "$work/render.$kind" \
        "{\"container\":\"${container[$kind]}\",\"bitDepth\":24,\"sampleRate\":48000,\"gainDB\":-3}")
    job=$(median bash -c "rm -rf '$work/out' && '$cli' -q -j 1 -p streaming -b 24 -o '$work/out' '$file'")
    printf '| %s | %.2f | %.2f | %.2f× | %.2f | %.2f | %.2f× |\n' "$kind" "$floor" "$analysis" \
        "$(calc "$analysis / $floor")" "$render" "$job" "$(calc "$job / $floor")"
done
printf '\nengine start to greeting and exit: %.3f s; ffmpeg -version: %.3f s\n' "$engineStart" "$ffmpegStart"

# A batch of short cues.
mkdir -p "$work/cues"
: >"$work/cues.txt"
for i in $(seq -w 1 120); do
    "$ffmpeg" -v error -y -f lavfi -i "anoisesrc=color=pink:duration=1:sample_rate=48000:amplitude=0.2:seed=$i" \
        -ac 2 -c:a pcm_s24le "$work/cues/cue$i.wav"
    printf "file '%s'\n" "$work/cues/cue$i.wav" >>"$work/cues.txt"
done
concat=$(median "$ffmpeg" -hide_banner -nostats -f concat -safe 0 -i "$work/cues.txt" -f null -)
analysed=$(median "$cli" -q -n -j 3 -p streaming -o "$work/out" "$work/cues")
batch=$(median bash -c "rm -rf '$work/out' && '$cli' -q -j 3 -p streaming -o '$work/out' '$work/cues'")
printf '\n| 120 one-second WAVs | wall s | / one ffmpeg |\n|---|---|---|\n'
printf '| one ffmpeg decoding them all (concat) | %.2f | 1.00× |\n' "$concat"
printf '| sonavel-cli -n, 3 jobs (analysis only) | %.2f | %.2f× |\n' "$analysed" "$(calc "$analysed / $concat")"
printf '| sonavel-cli, 3 jobs (measure, render, verify, place) | %.2f | %.2f× |\n' "$batch" \
    "$(calc "$batch / $concat")"

# Memory does not grow with the length: the engine's peak resident size for 5 minutes and 4 hours.
if [ -x /usr/bin/time ]; then
    printf '\n| render in the engine, mono 8 kHz WAV | wall s | engine peak MiB |\n|---|---|---|\n'
    for minutes in 5 240; do
        "$ffmpeg" -v error -y -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=$((minutes * 60))" \
            -c:a pcm_s16le "$work/mono$minutes.wav"
        source=$(printf %s "$work/mono$minutes.wav" | base64 -w0)
        output=$(printf %s "$work/mono$minutes.out.wav" | base64 -w0)
        start=$(now)
        printf '{"id":1,"op":"render","sourceBase64":"%s","outputBase64":"%s","renderSpec":{"container":"wav","bitDepth":16,"sampleRate":0,"gainDB":-3}}\n' \
            "$source" "$output" | /usr/bin/time -v -o "$work/time.txt" "$engine" | grep -q '"result"'
        end=$(now)
        printf '| %d min | %.2f | %.1f |\n' "$minutes" "$(calc "$end - $start")" \
            "$(awk '/Maximum resident set size/ { print $NF / 1024 }' "$work/time.txt")"
        rm -f "$work/mono$minutes.wav" "$work/mono$minutes.out.wav"
    done
else
    echo "no /usr/bin/time (Debian's time package): the engine's peak memory is not measured" >&2
fi
