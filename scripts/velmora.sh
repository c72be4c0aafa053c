#!/usr/bin/env bash
# Sets up a Debian 12 machine for Velmora, builds it, installs the VST3 bundle into ~/.vst3, the two LV2 bundles
# into ~/.lv2 and velmora-cli and the standalone app (velmora) into ~/.local/bin, then either measures the demo
# programme ("run") or runs the whole test suite ("test").
set -euo pipefail

usage="usage: scripts/velmora.sh run | test"
[ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }
mode=$1
case "$mode" in run | test) ;; *) echo "$usage" >&2; exit 2 ;; esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
# VELMORA_JOBS caps the build's and the tests' parallel jobs (several checkouts building at once share the memory).
jobs=${VELMORA_JOBS:-$(nproc)}

packages=(
    build-essential cmake pkg-config ccache git
    juce-modules-source juce-tools
    libflac-dev libebur128-dev libsndfile1-dev libcli11-dev
    libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libgl-dev libgtk-3-dev libwebkit2gtk-4.0-dev libpng-dev libjpeg-dev
    libgtest-dev libgmock-dev libbenchmark-dev
)
if [ "$mode" = test ]; then
    # lv2-dev and sordi give lv2_validate, lilv-utils lv2info and lv2ls: the LV2 bundles' checks. The standalone
    # app's tests run their own X server and JACK server, and play into the app through a JACK client of their own.
    packages+=(clang-format clang-14 libclang-rt-14-dev libfuzzer-14-dev xvfb xauth lv2-dev sordi lilv-utils jackd2)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    # Set through env: sudo drops the caller's environment, and jackd2 would ask about real-time priority.
    $sudo apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The test build fails on any warning in the project's own code; a user's build with another compiler does not.
werror=OFF
[ "$mode" = test ] && werror=ON

mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_WARNINGS_AS_ERRORS=$werror > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
# The run needs only what it installs (the plug-ins, the command-line tool and the app); the test builds everything
# (also the tests and the benchmarks).
if [ "$mode" = run ]; then
    cmake --build "$build" -j"$jobs" --target Velmora_VST3 Velmora_LV2 Velmora_LV2_Mono Velmora_Standalone velmora-cli
else
    cmake --build "$build" -j"$jobs"
fi

# The build's install rules lay everything out under a staging prefix; from there each piece goes where a Linux user's
# hosts and shell look for it, replacing the copy an earlier run put there.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage" > "$build/install.log" || { cat "$build/install.log"; exit 1; }
place() { # place SOURCE TARGET_FOLDER: replaces TARGET_FOLDER/name-of-SOURCE
    mkdir -p "$2"
    rm -rf "$2/$(basename "$1")"
    cp -R "$1" "$2/"
    echo "Installed $2/$(basename "$1")"
}
place "$stage/lib/vst3/Velmora.vst3" "$HOME/.vst3"
place "$stage/lib/lv2/Velmora.lv2" "$HOME/.lv2"
place "$stage/lib/lv2/VelmoraMono.lv2" "$HOME/.lv2"
place "$stage/bin/velmora-cli" "$HOME/.local/bin"
place "$stage/bin/velmora" "$HOME/.local/bin"
place "$stage/share/doc/velmora" "$HOME/.local/share/doc"
bash "$root/scripts/path-note.sh"

if [ "$mode" = run ]; then
    "$HOME/.local/bin/velmora-cli" measure
    exit 0
fi

echo "Checking formatting"
(cd "$root" && git ls-files -- 'source/*.h' 'source/*.cpp' 'tests/*.h' 'tests/*.cpp' | xargs clang-format --dry-run --Werror)

echo "Running the sanitiser builds (fuzzer and render pixel tests under ASan and UBSan, concurrency test under TSan)"
"$root/scripts/ci-sanitisers.sh"

echo "Running the test suite"
# The hosted-editor tests need a display; everything else runs headless.
(cd "$build" && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j"$jobs")

echo "Running the test suite without the renderer's fast paths, and comparing its pictures with this build's"
JOBS="$jobs" "$root/scripts/ci-plain-renderer.sh" "$build" "$root/build-plain-renderer"
