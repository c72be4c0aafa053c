#!/usr/bin/env bash
# Builds Velmora without the renderer's fast paths (-DVELMORA_RENDERER_FAST_PATHS=OFF: every image and fill drawn by
# the framework's own calls), runs the whole test suite against that build, and checks that its window pictures are
# the main build's, byte for byte: the default layout and twelve panels of every type at scales 1, 1.5 and 2.
#
#   scripts/ci-plain-renderer.sh MAIN_BUILD_DIR [BUILD_DIR]    BUILD_DIR defaults to build-plain-renderer
#   JOBS (nproc)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
main="${1:?usage: scripts/ci-plain-renderer.sh MAIN_BUILD_DIR [BUILD_DIR]}"
build="${2:-$root/build-plain-renderer}"
jobs="${JOBS:-$(nproc)}"

say() { printf 'ci-plain-renderer: %s\n' "$*"; }

mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_RENDERER_FAST_PATHS=OFF -DVELMORA_WARNINGS_AS_ERRORS=ON \
    > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j"$jobs" --target VelmoraTests
say "built"

(cd "$build" && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j"$jobs")
say "test suite passed"

# The pictures are painted under a display of their own: without one the framework looks for an X server at :0,
# which on a shared machine may be another run's and go away mid-picture.
xvfb-run -a -s "-screen 0 1920x1080x24" bash -s "$main/velmora-cli" "$build/velmora-cli" <<'COMPARE'
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
{
    echo '<Velmora w="3200" h="1600">'
    for type in 0 1 2 3 4 5 6 7 0 1 2 3; do echo "  <Panel type=\"$type\"/>"; done
    echo '</Velmora>'
} > "$work/twelve.xml"
for scale in 1 1.5 2; do
    for arrangement in default twelve; do
        state=()
        [ "$arrangement" = twelve ] && state=(--state "$work/twelve.xml")
        "$1" snapshot --out "$work/$arrangement-$scale-main.png" "${state[@]}" --scale "$scale"
        "$2" snapshot --out "$work/$arrangement-$scale-plain.png" "${state[@]}" --scale "$scale"
        cmp -s "$work/$arrangement-$scale-main.png" "$work/$arrangement-$scale-plain.png" \
            || { echo "ci-plain-renderer: the $arrangement window at scale $scale differs between the two builds"; exit 1; }
    done
done
COMPARE
say "the default and twelve-panel windows at scales 1, 1.5 and 2 are the same pictures in both builds"
