#!/usr/bin/env bash
# Analysis against the decode floor on 5-minute stereo 24-bit WAVs at 44.1, 48 and 96 kHz, and, given
# a second engine (another build), both engines side by side. Run by hand; not part of CI.
#
#   bench/analysis.sh [build-dir] [other-engine] [runs]
#
#   floor     ffmpeg -i f -f null -   (the decode alone, one process, its start-up included)
#   analysis  sonavel-engine started and sent one measure request, answered (decode + meter); its CPU
#             seconds too (user and system, both threads), which the machine's load hardly moves
# Then one engine measuring 500 one-second WAVs, one request after another. Each figure is the median
# of `runs` (default 7); the runs alternate floor, engine and other engine, so the machine's load
# falls on all of them alike.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
engine=$build/libexec/sonavel/sonavel-engine
other=${2:+$(realpath "$2")}
runs=${3:-7}
ffmpeg=$(command -v ffmpeg)
[ -x "$engine" ] || { echo "no $engine: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
seconds() {
    local start end
    start=$(now)
    "$@" >/dev/null 2>&1 </dev/null
    end=$(now)
    calc "$end - $start"
}
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
# CPU seconds (user and system) the engine of one measure request used, its children included.
cpu() {
    /usr/bin/time -f '%U %S' -o "$work/cpu" "$work/measure.sh" "$1" "$2" >/dev/null 2>&1 </dev/null
    awk '{ print $1 + $2 }' "$work/cpu"
}

# One engine, one request, as a job's analysis sees it.
cat >"$work/measure.sh" <<'MEASURE'
#!/usr/bin/env bash
path=$(printf %s "$2" | base64 -w0)
printf '{"id":1,"op":"measure","pathBase64":"%s"}\n' "$path" | "$1" | grep -q '"result"'
MEASURE
chmod +x "$work/measure.sh"

printf 'load average before: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "$other" ]; then
    printf '\n| 5-minute stereo 24-bit WAV | floor s | analysis s | / floor | CPU s | other engine s | / floor | CPU s | this / other |\n'
    printf '|---|---|---|---|---|---|---|---|---|\n'
else
    printf '\n| 5-minute stereo 24-bit WAV | floor s | analysis s | / floor | CPU s |\n|---|---|---|---|---|\n'
fi
for rate in 44100 48000 96000; do
    file=$work/music$rate.wav
    # Music-like material: pink noise under a slow swell, and a few tones.
    "$ffmpeg" -v error -y \
        -f lavfi -i "anoisesrc=color=pink:duration=300:sample_rate=$rate:amplitude=0.3:seed=3" \
        -f lavfi -i "aevalsrc=0.1*sin(2*PI*220*t)*(1+sin(2*PI*0.05*t))|0.1*sin(2*PI*330*t):s=$rate:d=300" \
        -filter_complex "[0][1]amerge=inputs=2,pan=stereo|c0=c0+c1|c1=c0+c2" -c:a pcm_s24le "$file"
    floors=() ours=() others=() ourCpu=() otherCpu=()
    for _ in $(seq "$runs"); do
        floors+=("$(seconds "$ffmpeg" -hide_banner -nostats -i "$file" -f null -)")
        ours+=("$(seconds "$work/measure.sh" "$engine" "$file")")
        ourCpu+=("$(cpu "$engine" "$file")")
        if [ -n "$other" ]; then
            others+=("$(seconds "$work/measure.sh" "$other" "$file")")
            otherCpu+=("$(cpu "$other" "$file")")
        fi
    done
    floor=$(median "${floors[@]}")
    analysis=$(median "${ours[@]}")
    if [ -n "$other" ]; then
        theirs=$(median "${others[@]}")
        printf '| %.1f kHz | %.3f | %.3f | %.2f× | %.2f | %.3f | %.2f× | %.2f | %.2f× |\n' "$(calc "$rate / 1000")" \
            "$floor" "$analysis" "$(calc "$analysis / $floor")" "$(median "${ourCpu[@]}")" "$theirs" \
            "$(calc "$theirs / $floor")" "$(median "${otherCpu[@]}")" "$(calc "$analysis / $theirs")"
    else
        printf '| %.1f kHz | %.3f | %.3f | %.2f× | %.2f |\n' "$(calc "$rate / 1000")" "$floor" "$analysis" \
            "$(calc "$analysis / $floor")" "$(median "${ourCpu[@]}")"
    fi
    rm -f "$file"
done
# Short cues: one engine measuring 500 one-second WAVs, one request after another, where what each
# request costs beside its audio shows.
mkdir -p "$work/cues"
: >"$work/requests"
"$ffmpeg" -v error -y -f lavfi -i "anoisesrc=color=pink:duration=1:sample_rate=48000:amplitude=0.2:seed=1" \
    -ac 2 -c:a pcm_s24le "$work/cue.wav"
for i in $(seq 1 500); do
    cp "$work/cue.wav" "$work/cues/cue$i.wav"
    printf '{"id":%d,"op":"measure","pathBase64":"%s"}\n' "$i" "$(printf %s "$work/cues/cue$i.wav" | base64 -w0)" \
        >>"$work/requests"
done
cat >"$work/cues.sh" <<'CUES'
#!/usr/bin/env bash
[ "$("$1" <"$2" | grep -c '"result"')" = 500 ]
CUES
chmod +x "$work/cues.sh"
ours=() others=()
for _ in $(seq "$runs"); do
    ours+=("$(seconds "$work/cues.sh" "$engine" "$work/requests")")
    if [ -n "$other" ]; then
        others+=("$(seconds "$work/cues.sh" "$other" "$work/requests")")
    fi
done
if [ -n "$other" ]; then
    printf '\n500 one-second stereo WAVs, one engine: %.3f s, the other engine %.3f s (%.2f×)\n' \
        "$(median "${ours[@]}")" "$(median "${others[@]}")" "$(calc "$(median "${ours[@]}") / $(median "${others[@]}")")"
else
    printf '\n500 one-second stereo WAVs, one engine: %.3f s\n' "$(median "${ours[@]}")"
fi
printf '\nload average after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
