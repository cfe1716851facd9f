#!/usr/bin/env bash
# Speed at scale: each figure is a ratio of two runs measured side by side in this one run,
# alternated, the median of each. Run by hand; not part of CI.
#
#   bench/scale.sh [build-dir] [section...]
#
# Sections (all by default):
#   cues    500 one-second stereo WAVs against one 500-second WAV of the same audio, one job each
#           (goal: at most 1.5x), and against one ffmpeg decoding the 500 files (concat, goal: 3x)
#   skip    a --skip-existing re-run of 5,000 files of 0.2 s where every output is up to date, against
#           a dry run of the same files (goal: under 0.1x)
#   linear  20,000 files of 0.2 s (16-bit 44.1 kHz) with --skip-existing -j 8, against twenty times
#           1,000 of them (goal: at most 1.2x)
#   job     a whole normalise-and-verify job, 5-minute 24-bit WAV to 24-bit WAV, against the decode
#           floor (goal: 3x); the analysis alone at 44.1, 48 and 96 kHz (goal: 1.5x)
#   wide    -j 16 on 160 five-second WAVs, against 16 ffmpeg processes that each decode and encode
#           their share of the files into 24-bit WAVs (goal: at most 1.3x)
#   peers   loudgain (Debian's package, one file after another) analysing the same files as a dry run
#
# Every normalising run targets -23 LUFS with a -1 dBTP ceiling and writes 24-bit WAV.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
shift || true
sections=("$@")
[ ${#sections[@]} -gt 0 ] || sections=(cues skip linear job wide peers)
cli=$build/bin/sonavel-cli
ffmpeg=$(command -v ffmpeg)
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 1; }
runs=${RUNS:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.3f\\n\", $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Wall seconds of one run of the command, its output dropped; the command fails the bench if it fails.
timed() {
    local start end
    start=$(now)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(now)
    calc "$end - $start"
}
# Runs each named function `runs` times, alternated, and sets the global `median_<name>` to each median.
# A function may prepare (remove an output folder) before its timed part: only `timed` is counted.
side_by_side() {
    local name
    for name in "$@"; do : >"$work/times.$name"; done
    for _ in $(seq "$runs"); do
        for name in "$@"; do "$name" >>"$work/times.$name"; done
    done
    for name in "$@"; do
        printf -v "median_$name" '%s' "$(median <"$work/times.$name")"
    done
}
row() { printf '| %s | %s s |\n' "$1" "$2"; }
load() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"; }
normalise=(-t -23 -c -1 -b 24)

# Pink noise, stereo 24-bit at `rate`, `seconds` long, cut into `pieces` files in `folder` when given.
noise() {
    local file=$1 seconds=$2 rate=${3:-48000}
    "$ffmpeg" -v error -y -f lavfi -i "anoisesrc=color=pink:duration=$seconds:sample_rate=$rate:amplitude=0.3:seed=7" \
        -ac 2 -c:a pcm_s24le "$file"
}
cut_into() {
    local file=$1 folder=$2 seconds=$3
    mkdir -p "$folder"
    "$ffmpeg" -v error -y -i "$file" -f segment -segment_time "$seconds" -c copy "$folder/cue%05d.wav"
}

section_cues() {
    echo "## 500 one-second WAVs against one 500-second WAV, one job each ($(load))"
    noise "$work/long.wav" 500
    cut_into "$work/long.wav" "$work/cues" 1
    find "$work/cues" -name '*.wav' | sort | sed "s/^/file '/; s/\$/'/" >"$work/cues.list"
    cues() { rm -rf "$work/out"; timed "$cli" -j 1 "${normalise[@]}" -o "$work/out" "$work/cues"; }
    long() { rm -rf "$work/out"; timed "$cli" -j 1 "${normalise[@]}" -o "$work/out" "$work/long.wav"; }
    concat() { timed "$ffmpeg" -v error -f concat -safe 0 -i "$work/cues.list" -f null -; }
    side_by_side cues long concat
    echo "| run | wall |"
    echo "|---|---|"
    row "sonavel-cli -j 1, 500 x 1 s" "$median_cues"
    row "sonavel-cli -j 1, one 500 s file" "$median_long"
    row "one ffmpeg decoding the 500 files (concat)" "$median_concat"
    echo "500 cues / one long file: $(calc "$median_cues / $median_long")x (goal: at most 1.5x)"
    echo "500 cues / one ffmpeg: $(calc "$median_cues / $median_concat")x (goal: at most 3x)"
}

section_skip() {
    make_many
    local five=("$work"/many/0[1-5])
    echo "## a --skip-existing re-run with every output up to date against a dry run, 5,000 x 0.2 s ($(load))"
    rm -rf "$work/kept"
    "$cli" --skip-existing "${normalise[@]}" -o "$work/kept" "${five[@]}" >/dev/null 2>&1
    rerun() { timed "$cli" --skip-existing "${normalise[@]}" -o "$work/kept" "${five[@]}"; }
    dry() { timed "$cli" -n "${normalise[@]}" -o "$work/dry" "${five[@]}"; }
    side_by_side rerun dry
    echo "| run | wall |"
    echo "|---|---|"
    row "sonavel-cli --skip-existing, all up to date" "$median_rerun"
    row "sonavel-cli -n (dry run: every file measured)" "$median_dry"
    echo "re-run / dry run: $(calc "$median_rerun / $median_dry")x (goal: under 0.1x)"
}

# Twenty distinct cues of 0.2 s (16-bit 44.1 kHz), hard-linked into 20 folders of 1,000.
make_many() {
    [ -d "$work/many" ] && return
    noise "$work/short.wav" 4 44100
    "$ffmpeg" -v error -y -i "$work/short.wav" -c:a pcm_s16le "$work/short16.wav"
    cut_into "$work/short16.wav" "$work/distinct" 0.2
    local distinct=("$work"/distinct/*.wav)
    for folder in $(seq -w 1 20); do
        mkdir -p "$work/many/$folder"
        for i in $(seq -w 1 1000); do
            ln "${distinct[$((10#$i % ${#distinct[@]}))]}" "$work/many/$folder/c$i.wav"
        done
    done
}

section_linear() {
    make_many
    echo "## 20,000 files of 0.2 s against twenty times 1,000, --skip-existing -j 8 ($(load))"
    thousand() { rm -rf "$work/out"; timed "$cli" --skip-existing -j 8 "${normalise[@]}" -o "$work/out" "$work/many/01"; }
    side_by_side thousand
    rm -rf "$work/out"
    local all
    all=$(timed "$cli" --skip-existing -j 8 "${normalise[@]}" -o "$work/out" "$work/many")
    echo "| run | wall |"
    echo "|---|---|"
    row "1,000 files (median of $runs)" "$median_thousand"
    row "20,000 files" "$all"
    echo "20,000 / (20 x 1,000): $(calc "$all / (20 * $median_thousand)")x (goal: at most 1.2x)"
}

section_job() {
    echo "## a whole job and the analysis against the decode floor, 5-minute stereo 24-bit WAV ($(load))"
    echo "| file | floor | job (-j 1) | job / floor | analysis (-n -j 1) | analysis / floor |"
    echo "|---|---|---|---|---|---|"
    for rate in 44100 48000 96000; do
        noise "$work/five.wav" 300 "$rate"
        floor() { timed "$ffmpeg" -v error -i "$work/five.wav" -f null -; }
        job() { rm -rf "$work/out"; timed "$cli" -j 1 "${normalise[@]}" -o "$work/out" "$work/five.wav"; }
        analysis() { timed "$cli" -n -j 1 "${normalise[@]}" -o "$work/out" "$work/five.wav"; }
        side_by_side floor job analysis
        echo "| $rate Hz | $median_floor s | $median_job s | $(calc "$median_job / $median_floor")x |" \
            "$median_analysis s | $(calc "$median_analysis / $median_floor")x |"
    done
    echo "(goals: the 48 kHz job at most 3x, the analysis at most 1.5x)"
}

section_wide() {
    echo "## -j 16 against 16 ffmpeg processes decoding and encoding their share, 160 x 5 s ($(load))"
    noise "$work/wide.wav" 800
    cut_into "$work/wide.wav" "$work/wide" 5
    local files=("$work"/wide/*.wav)
    # Each ffmpeg takes every 16th file, reads it once and writes it as 24-bit WAV: one process, many outputs.
    ffmpeg16() {
        rm -rf "$work/ff" && mkdir -p "$work/ff"
        local start end pids=()
        start=$(now)
        for share in $(seq 0 15); do
            local arguments=() maps=() n=0
            for ((i = share; i < ${#files[@]}; i += 16)); do
                arguments+=(-i "${files[$i]}")
                maps+=(-map "$n:a" -c:a pcm_s24le "$work/ff/$(basename "${files[$i]}")")
                n=$((n + 1))
            done
            "$ffmpeg" -v error -y "${arguments[@]}" "${maps[@]}" &
            pids+=($!)
        done
        for pid in "${pids[@]}"; do wait "$pid"; done
        end=$(now)
        calc "$end - $start"
    }
    sixteen() { rm -rf "$work/out"; timed "$cli" -j 16 "${normalise[@]}" -o "$work/out" "$work/wide"; }
    auto() { rm -rf "$work/out"; timed "$cli" "${normalise[@]}" -o "$work/out" "$work/wide"; }
    side_by_side ffmpeg16 sixteen auto
    echo "| run | wall |"
    echo "|---|---|"
    row "16 ffmpeg processes, decode + 24-bit WAV encode" "$median_ffmpeg16"
    row "sonavel-cli -j 16 (measure, render, verify, place)" "$median_sixteen"
    row "sonavel-cli (-j auto)" "$median_auto"
    echo "-j 16 / 16 ffmpeg: $(calc "$median_sixteen / $median_ffmpeg16")x (goal: at most 1.3x)"
}

section_peers() {
    if ! command -v loudgain >/dev/null; then
        echo "no loudgain: apt-get install loudgain" >&2
        return
    fi
    [ -d "$work/cues" ] || { noise "$work/long.wav" 500; cut_into "$work/long.wav" "$work/cues" 1; }
    [ -d "$work/wide" ] || { noise "$work/wide.wav" 800; cut_into "$work/wide.wav" "$work/wide" 5; }
    echo "## the peers, analysis only ($(load))"
    echo "| files | loudgain | sonavel-cli -n -j 1 | ratio | sonavel-cli -n | ratio |"
    echo "|---|---|---|---|---|---|"
    for set in cues wide; do
        local files=("$work/$set"/*.wav)
        loudgain_() { timed loudgain -q -s s "${files[@]}"; }
        one() { timed "$cli" -n -j 1 "${normalise[@]}" -o "$work/out" "$work/$set"; }
        many() { timed "$cli" -n "${normalise[@]}" -o "$work/out" "$work/$set"; }
        side_by_side loudgain_ one many
        echo "| ${#files[@]} from $set | $median_loudgain_ s | $median_one s | $(calc "$median_one / $median_loudgain_")x |" \
            "$median_many s | $(calc "$median_many / $median_loudgain_")x |"
    done
    echo "ffmpeg-normalize is not in Debian's archive, so it is not run here (bench/batch.sh runs its loudnorm passes)."
}

for section in "${sections[@]}"; do
    "section_$section"
    echo
done
