#!/usr/bin/env bash
# Analysis against the decode floor on 5-minute stereo 24-bit WAVs at 44.1, 48 and 96 kHz, and, given
# a second engine (another build), both engines side by side. Run by hand; not part of CI.
#
#   bench/analysis.sh [build-dir] [other-engine] [runs]
#
#   floor     ffmpeg -i f -f null -   (the decode alone, one process, its start-up included)
#   analysis  sonavel-engine started and sent one measure request, answered (decode + meter)
# Each figure is the median of `runs` (default 7); the runs alternate floor, engine and other engine,
# so the machine's load falls on all of them alike.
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

# One engine, one request, as a job's analysis sees it.
cat >"$work/measure.sh" <<'MEASURE'
#!/usr/bin/env bash
path=$(printf %s "$2" | base64 -w0)
printf '{"id":1,"op":"measure","pathBase64":"%s"}\n' "$path" | "$1" | grep -q '"result"'
MEASURE
chmod +x "$work/measure.sh"

printf 'load average before: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "$other" ]; then
    printf '\n| 5-minute stereo 24-bit WAV | floor s | analysis s | / floor | other engine s | / floor | this / other |\n'
    printf '|---|---|---|---|---|---|---|\n'
else
    printf '\n| 5-minute stereo 24-bit WAV | floor s | analysis s | / floor |\n|---|---|---|---|\n'
fi
for rate in 44100 48000 96000; do
    file=$work/music$rate.wav
    # Music-like material: pink noise under a slow swell, and a few tones.
    "$ffmpeg" -v error -y \
        -f lavfi -i "anoisesrc=color=pink:duration=300:sample_rate=$rate:amplitude=0.3:seed=3" \
        -f lavfi -i "aevalsrc=0.1*sin(2*PI*220*t)*(1+sin(2*PI*0.05*t))|0.1*sin(2*PI*330*t):s=$rate:d=300" \
        -filter_complex "[0][1]amerge=inputs=2,pan=stereo|c0=c0+c1|c1=c0+c2" -c:a pcm_s24le "$file"
    floors=() ours=() others=()
    for _ in $(seq "$runs"); do
        floors+=("$(seconds "$ffmpeg" -hide_banner -nostats -i "$file" -f null -)")
        ours+=("$(seconds "$work/measure.sh" "$engine" "$file")")
        if [ -n "$other" ]; then
            others+=("$(seconds "$work/measure.sh" "$other" "$file")")
        fi
    done
    floor=$(median "${floors[@]}")
    analysis=$(median "${ours[@]}")
    if [ -n "$other" ]; then
        theirs=$(median "${others[@]}")
        printf '| %.1f kHz | %.3f | %.3f | %.2f× | %.3f | %.2f× | %.2f× |\n' "$(calc "$rate / 1000")" "$floor" \
            "$analysis" "$(calc "$analysis / $floor")" "$theirs" "$(calc "$theirs / $floor")" \
            "$(calc "$analysis / $theirs")"
    else
        printf '| %.1f kHz | %.3f | %.3f | %.2f× |\n' "$(calc "$rate / 1000")" "$floor" "$analysis" \
            "$(calc "$analysis / $floor")"
    fi
    rm -f "$file"
done
printf '\nload average after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
