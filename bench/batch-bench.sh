#!/usr/bin/env bash
# Batch benchmark: ten 3-minute 24-bit stereo FLAC tracks of varied synthetic material, measured as an album by
# velmora-cli, by loudgain (-a -k -s e, the common ReplayGain 2.0 scanner) and by bs1770gain (-a), in wall time on
# the same machine in the same run: with every core available, then restricted to 4 and to 2 cores (taskset). A
# baseline that is not installed is skipped. It also checks that the album's integrated loudness agrees with the
# baselines' within 0.05 LU.
#
#   bash bench/batch-bench.sh [path/to/velmora-cli]      RUNS=N sets the runs per command (the best is kept, default 3)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=$(realpath "${1:-$root/build/velmora-cli}")
runs=${RUNS:-3}
agreementLu=0.05

[ -x "$cli" ] || { echo "no velmora-cli at $cli: build it first (cmake --build build --target velmora-cli)" >&2; exit 2; }
command -v sox > /dev/null || { echo "sox makes the tracks: apt-get install sox" >&2; exit 2; }
command -v taskset > /dev/null || { echo "taskset restricts the cores: apt-get install util-linux" >&2; exit 2; }

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

# Pink and brown noise with a chord sweep under a slow tremolo of growing depth, each track quieter than the last,
# so the tracks differ in level and dynamics and the album's relative gate has work to do; 48 and 44.1 kHz.
echo "Making ten 3-minute 24-bit stereo FLAC tracks in $folder"
for i in 0 1 2 3 4 5 6 7 8 9; do
    rate=$((i % 3 == 0 ? 48000 : 44100))
    sox -R -n -r $rate -c 2 -b 24 "$folder/track$i.flac" synth 180 pinknoise brownnoise synth 180 sine mix $((100 + 37 * i))-$((2000 + 300 * i)) \
        tremolo 0.0$((i + 2)) $((40 + 5 * i)) gain -$((3 + 2 * i))
done
tracks=("$folder"/track*.flac)

# The shortest wall time of $runs runs of a command, in seconds; its output goes to $folder/last.out.
best() {
    local fastest=""
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        "$@" > "$folder/last.out" 2>&1
        end=$(date +%s%N)
        local seconds
        seconds=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
        if [ -z "$fastest" ] || awk -v a="$seconds" -v b="$fastest" 'BEGIN { exit !(a < b) }'; then
            fastest=$seconds
        fi
    done
    echo "$fastest"
}

have() { command -v "$1" > /dev/null; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1fx", a / b }'; }

all=$(nproc)
echo "Machine: $all cores available ($(nproc --all) online), $(uname -m); load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-7s %14s %24s %24s\n' cores velmora-cli "loudgain -a -k -s e" "bs1770gain -a"
for cores in "$all" 4 2; do
    [ "$cores" -le "$all" ] || continue
    pin=(taskset -c "0-$((cores - 1))")
    ours=$(best "${pin[@]}" "$cli" measure --json "${tracks[@]}")
    cp "$folder/last.out" "$folder/velmora.json"
    loudgain="not installed"
    if have loudgain; then
        seconds=$(best "${pin[@]}" loudgain -a -k -s e "${tracks[@]}")
        cp "$folder/last.out" "$folder/loudgain.txt"
        loudgain="$seconds s ($(ratio "$seconds" "$ours"))"
    fi
    bs1770gain="not installed"
    if have bs1770gain; then
        seconds=$(best "${pin[@]}" bs1770gain -a "${tracks[@]}")
        cp "$folder/last.out" "$folder/bs1770gain.txt"
        bs1770gain="$seconds s ($(ratio "$seconds" "$ours"))"
    fi
    printf '%-7s %14s %24s %24s\n' "$cores" "$ours s" "$loudgain" "$bs1770gain"
done
echo "(wall time, best of $runs; in brackets how many times longer than velmora-cli)"

# The album's integrated loudness as each tool prints it.
ours=$(sed -n 's/.*"album": {"integratedLufs": \(-\?[0-9.]*\).*/\1/p' "$folder/velmora.json")
echo "Album integrated loudness: velmora-cli $ours LUFS"
status=0
compare() {
    local name=$1 value=$2
    if [ -z "$value" ]; then
        echo "  $name: no album figure found in its output" >&2
        status=1
        return
    fi
    local verdict
    verdict=$(awk -v a="$ours" -v b="$value" -v limit="$agreementLu" 'BEGIN { d = a - b; if (d < 0) d = -d; printf "%.3f LU apart, %s", d, (d <= limit ? "within" : "NOT within") }')
    echo "  $name: $value LUFS, $verdict $agreementLu LU"
    case $verdict in *NOT*) status=1 ;; esac
}
if [ -f "$folder/loudgain.txt" ]; then
    compare "loudgain" "$(awk '/^Album:/ { album = 1 } album && /Loudness:/ { print $2; exit }' "$folder/loudgain.txt")"
fi
if [ -f "$folder/bs1770gain.txt" ]; then
    compare "bs1770gain" "$(tr '\r' '\n' < "$folder/bs1770gain.txt" | sed -n '/\[COLLECTION\]/,$ s/.*integrated[^:]*: *\(-\?[0-9.]*\) LUFS.*/\1/p' | head -1)"
fi
exit $status
