#!/usr/bin/env bash
# Builds the sanitiser builds (fuzz/) with clang and runs them: the state concurrency test under ThreadSanitizer,
# the render code's pixel tests under AddressSanitizer and UndefinedBehaviorSanitizer (its fast paths write the
# renderer's edge tables themselves; the framework's graphics module is under AddressSanitizer too), then the state
# fuzzer for a bounded time under AddressSanitizer and UndefinedBehaviorSanitizer, over a copy of the seed corpus in
# fuzz/corpus/state. Exits non-zero on any failure; a failing fuzz input is kept in BUILD_DIR/fuzz-artifacts.
#
#   scripts/ci-sanitisers.sh [BUILD_DIR]     BUILD_DIR defaults to build-sanitisers in the repository
#   FUZZ_SECONDS (60)  FUZZ_SEED (1; 0 picks a new one each run)  JOBS (2)  CC_FOR_SANITISERS / CXX_FOR_SANITISERS (clang-14 / clang++-14)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-sanitisers}"
fuzzSeconds="${FUZZ_SECONDS:-60}"
# A fixed seed makes the CI run repeatable; exploratory runs set FUZZ_SEED=0.
fuzzSeed="${FUZZ_SEED:-1}"
jobs="${JOBS:-2}"
cc="${CC_FOR_SANITISERS:-clang-14}"
cxx="${CXX_FOR_SANITISERS:-clang++-14}"
command -v "$cxx" > /dev/null || { cc=clang; cxx=clang++; }

generator=()
command -v ninja > /dev/null && generator=(-G Ninja)

say() { printf 'ci-sanitisers: %s\n' "$*"; }
elapsed() { echo "$(( $(date +%s) - $1 )) s"; }

started=$(date +%s)
cmake -S "$root/fuzz" -B "$build" "${generator[@]}" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" > /dev/null
cmake --build "$build" -j "$jobs"
say "built in $(elapsed "$started")"

# Newer kernels randomise more address bits than clang 14's ThreadSanitizer accepts; without randomisation it runs.
noRandomisation=()
command -v setarch > /dev/null && setarch "$(uname -m)" -R true 2> /dev/null && noRandomisation=(setarch "$(uname -m)" -R)

testStarted=$(date +%s)
TSAN_OPTIONS="halt_on_error=1 exitcode=66" "${noRandomisation[@]}" "$build/StateConcurrencyTests"
say "concurrency test under ThreadSanitizer passed in $(elapsed "$testStarted")"

renderStarted=$(date +%s)
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" "$build/RenderTests" --gtest_brief=1
say "render pixel tests under AddressSanitizer and UndefinedBehaviorSanitizer passed in $(elapsed "$renderStarted")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
cp "$root/fuzz/corpus/state/"* "$work/corpus/"

fuzzStarted=$(date +%s)
status=0
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    "$build/StateFuzzer" "$work/corpus" -max_total_time="$fuzzSeconds" -seed="$fuzzSeed" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -dict="$root/fuzz/state.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 || status=$?
if [ "$status" -ne 0 ]; then
    mkdir -p "$build/fuzz-artifacts"
    cp "$work/artifacts/"* "$build/fuzz-artifacts/" 2> /dev/null || true
    say "state fuzzer failed (status $status); inputs kept in $build/fuzz-artifacts"
    exit "$status"
fi
say "state fuzzer ran clean for $(elapsed "$fuzzStarted")"
say "all done in $(elapsed "$started")"
