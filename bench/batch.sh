#!/usr/bin/env bash
# Wall time and peak memory of a sonavel-cli batch, against a one-file-at-a-time
# two-pass normaliser and against decoding every file once with ffmpeg (the floor).
# Run by hand; not part of CI.
#
#   bench/batch.sh [build-dir] [folder of your own audio files]
#
# Without a folder it makes 12 stereo 48 kHz WAV files of 20 s (SECONDS_PER_FILE) at varied levels.
# Every contender writes 24-bit WAV at 48 kHz at -23 LUFS with a -1 dBTP ceiling. The two-pass
# baseline runs the loudnorm commands ffmpeg-normalize runs for a WAV (not packaged for Debian 12):
# a measuring pass, then a linear pass with the measured values, one file after another.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
own_corpus=${2:-}
cli=$build/bin/sonavel-cli
ffmpeg=$(command -v ffmpeg)
duration=${SECONDS_PER_FILE:-20}
target=-23
ceiling=-1
rate=48000

if [ ! -x "$cli" ]; then
    echo "no $cli: build the sonavel-cli target first" >&2
    exit 1
fi
if [ ! -x /usr/bin/time ]; then
    echo "installing Debian's time package for /usr/bin/time -v" >&2
    if [ "$(id -u)" -eq 0 ]; then
        apt-get install -y time >/dev/null
    else
        sudo apt-get install -y time >/dev/null
    fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

# The corpus, as a list of absolute paths.
if [ -n "$own_corpus" ]; then
    corpus=$(cd "$own_corpus" && pwd)
    find "$corpus" -type f \( -iname '*.wav' -o -iname '*.aiff' -o -iname '*.aif' -o -iname '*.mp3' \
        -o -iname '*.m4a' -o -iname '*.caf' \) | sort >"$work/files"
else
    corpus=$work/corpus
    mkdir -p "$corpus"
    levels=(-38 -34 -31 -28 -25 -22 -19 -16 -13 -10 -7 -4)
    for i in "${!levels[@]}"; do
        "$ffmpeg" -v error -y -f lavfi \
            -i "anoisesrc=color=pink:duration=$duration:sample_rate=$rate:amplitude=0.5:seed=$i" \
            -af "volume=${levels[$i]}dB" -ac 2 -c:a pcm_s24le "$corpus/take$(printf %02d "$i").wav"
    done
    find "$corpus" -type f -name '*.wav' | sort >"$work/files"
fi
count=$(wc -l <"$work/files")
[ "$count" -gt 0 ] || { echo "no audio files in $corpus" >&2; exit 1; }

# The floor: each file decoded once, nothing written.
cat >"$work/floor_one.sh" <<FLOOR
#!/bin/sh
"$ffmpeg" -hide_banner -nostats -i "\$1" -f null - 2>/dev/null </dev/null
FLOOR

# ffmpeg reads commands from its standard input: every run here gets /dev/null.
# One file as a plain two-pass normaliser does it: loudnorm measures, then loudnorm renders linearly.
cat >"$work/baseline.sh" <<BASELINE
#!/bin/sh
set -e
while read -r in; do
    out=$work/out/\$(basename "\${in%.*}").wav
    json=\$("$ffmpeg" -hide_banner -nostats -i "\$in" -af loudnorm=I=$target:TP=$ceiling:print_format=json -f null - 2>&1 </dev/null)
    m=\$(printf '%s\n' "\$json" | awk -F'"' '
        /"input_i"/ { i = \$4 } /"input_tp"/ { p = \$4 } /"input_lra"/ { l = \$4 }
        /"input_thresh"/ { h = \$4 } /"target_offset"/ { o = \$4 }
        END { printf "measured_I=%s:measured_TP=%s:measured_LRA=%s:measured_thresh=%s:offset=%s", i, p, l, h, o }')
    "$ffmpeg" -y -hide_banner -nostats -i "\$in" -af loudnorm=I=$target:TP=$ceiling:\$m:linear=true \
        -ar $rate -c:a pcm_s24le "\$out" 2>/dev/null </dev/null
done
BASELINE
chmod +x "$work/floor_one.sh" "$work/baseline.sh"

# measure LABEL COMMAND...: prints "seconds peak-MiB" and remembers the seconds under LABEL.
declare -A seconds
declare -A memory
measure() {
    local label=$1
    shift
    rm -rf "$work/out"
    mkdir -p "$work/out"
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || {
        echo "$label failed:" >&2
        tail -5 "$work/stderr.txt" >&2
        exit 1
    }
    end=$(date +%s.%N)
    seconds[$label]=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
    memory[$label]=$(awk '/Maximum resident set size/ { printf "%.1f", $NF / 1024 }' "$work/time.txt")
}

cores=$(nproc)
jobs_list=(1 3)
[ "$cores" -ne 1 ] && [ "$cores" -ne 3 ] && jobs_list+=("$cores")

echo "corpus: $count files in $corpus; $cores cores; ffmpeg $("$ffmpeg" -version | awk 'NR == 1 { print $3 }')"
measure baseline sh -c "\"$work/baseline.sh\" <\"$work/files\""
for jobs in "${jobs_list[@]}"; do
    mapfile -t inputs <"$work/files"
    measure "cli-$jobs" "$cli" -q -j "$jobs" -t "$target" -c "$ceiling" -f wav -b 24 -r "$rate" -o "$work/out" \
        "${inputs[@]}"
    measure "floor-$jobs" sh -c "tr '\n' '\0' <\"$work/files\" | xargs -0 -P $jobs -n 1 \"$work/floor_one.sh\""
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
printf '\n%-36s %9s %12s %12s %10s\n' "run" "wall s" "peak MiB" "/ baseline" "/ floor"
printf '%-36s %9s %12s %12s %10s\n' "sequential two-pass loudnorm" "${seconds[baseline]}" "${memory[baseline]}" \
    "1.00" "-"
for jobs in "${jobs_list[@]}"; do
    printf '%-36s %9s %12s %12s %10s\n' "ffmpeg decoding, $jobs at a time" "${seconds[floor-$jobs]}" \
        "${memory[floor-$jobs]}" "$(ratio "${seconds[floor-$jobs]}" "${seconds[baseline]}")" "1.00"
    printf '%-36s %9s %12s %12s %10s\n' "sonavel-cli -j $jobs" "${seconds[cli-$jobs]}" "${memory[cli-$jobs]}" \
        "$(ratio "${seconds[cli-$jobs]}" "${seconds[baseline]}")" \
        "$(ratio "${seconds[cli-$jobs]}" "${seconds[floor-$jobs]}")"
done
echo
echo "peak MiB is the largest resident set of the process or of any one of its children (time -v)."
