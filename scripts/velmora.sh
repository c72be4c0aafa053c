#!/usr/bin/env bash
# Sets up a Debian 12 machine for Velmora, builds it, installs the VST3 bundle into ~/.vst3, then either
# measures the demo programme ("run") or runs the whole test suite ("test").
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
    packages+=(clang-format clang-14 libclang-rt-14-dev libfuzzer-14-dev xvfb xauth)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
# The run needs only the plug-in and the command-line tool; the test builds everything (Standalone, tests, benchmarks).
if [ "$mode" = run ]; then
    cmake --build "$build" -j"$jobs" --target Velmora_VST3 velmora-cli
else
    cmake --build "$build" -j"$jobs"
fi

bundle="$build/Velmora_artefacts/Release/VST3/Velmora.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Velmora.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Velmora.vst3"

if [ "$mode" = run ]; then
    "$build/velmora-cli" measure
    exit 0
fi

echo "Checking formatting"
(cd "$root" && git ls-files -- 'source/*.h' 'source/*.cpp' 'tests/*.h' 'tests/*.cpp' | xargs clang-format --dry-run --Werror)

echo "Running the sanitiser builds (fuzzer under ASan and UBSan, concurrency test under TSan)"
"$root/scripts/ci-sanitisers.sh"

echo "Running the test suite"
# The hosted-editor tests need a display; everything else runs headless.
(cd "$build" && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j"$jobs")
