#!/usr/bin/env bash
# Fuzzes one target for a while with its committed corpus and merges what it found into the corpus.
#
#   tools/fuzz.sh TARGET MINUTES
#
# TARGET is one of reply_parsers, profile_reader, image_loader, codepage, reply_applier,
# filter_list, response_reader (see fuzz/README.md). Builds the libFuzzer programs with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, runs TARGET under nice for MINUTES, then adds to
# fuzz/corpus/TARGET/ only the new inputs that reach code (edges) the corpus did not (libFuzzer's
# -merge=1). A crash stops the run and leaves its input in $build/artifacts/; the line
# "executions:" gives the count of inputs run and "per CPU second:" the rate in the program's own
# CPU time (the wall-clock rate depends on what else the machine runs). FUZZ_RUNS=N ends the run
# after N inputs if that comes first. An input that runs longer than FUZZ_TIMEOUT seconds (30 by
# default, so that a loaded machine does not turn a slow input into a hang) stops the run as a
# hang; every input slower than one second (wall-clock: time it again on its own before calling it
# slow) is written to $build/artifacts/ and listed after the run ("Slowest unit:").
#
# FUZZ_FAST=1 builds in build-fuzz-fast/ without AddressSanitizer (UndefinedBehaviorSanitizer only,
# -O2): several times the inputs per second, for long runs. A find is checked again with the
# default build, which also catches memory faults.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -ne 2 || ! $2 =~ ^[0-9]+$ ]]; then
  echo "usage: tools/fuzz.sh TARGET MINUTES" >&2
  exit 2
fi
target=$1
minutes=$2
corpus=fuzz/corpus/$target
if [[ ! -d $corpus ]]; then
  echo "no such target: $target (targets: $(ls fuzz/corpus | tr '\n' ' '))" >&2
  exit 2
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# -O1 keeps the sanitizers' reports readable and runs several times faster than -O0; asserts stay on.
build=build-fuzz optimise=-O1 sanitize=address,undefined
if [[ ${FUZZ_FAST:-0} == 1 ]]; then
  build=build-fuzz-fast optimise=-O2 sanitize=undefined
fi
CC=clang CXX=clang++ cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_C_FLAGS_DEBUG=$optimise -g" "-DCMAKE_CXX_FLAGS_DEBUG=$optimise -g" \
  -DTAVRIN_SANITIZE=$sanitize -DTAVRIN_BUILD_FUZZ=ON -DTAVRIN_BUILD_TESTS=OFF \
  -DTAVRIN_BUILD_UI=OFF -DTAVRIN_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
nice -n 19 cmake --build $build --target "${target}_fuzz"

program=$build/fuzz/${target}_fuzz
finds=$(mktemp -d)
trap 'rm -rf "$finds" "$finds.cpu"' EXIT
mkdir -p $build/artifacts
dict=()
[[ -f fuzz/$target.dict ]] && dict=(-dict="fuzz/$target.dict")
# fuzz/TARGET.options: further libFuzzer flags of the target, one line.
options=()
[[ -f fuzz/$target.options ]] && read -r -a options <"fuzz/$target.options"


# New inputs go to the scratch folder first (libFuzzer writes into the first folder it is given),
# so that the committed corpus only takes the ones that add coverage.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
nice -n 19 /usr/bin/time -f "%U %S" -o "$finds.cpu" "$program" "${dict[@]}" "${options[@]}" \
  -max_total_time=$((minutes * 60)) -runs="${FUZZ_RUNS:--1}" -timeout="${FUZZ_TIMEOUT:-30}" -report_slow_units=1 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "$finds" "$corpus" \
  2>$build/$target.log || status=$?
grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' $build/$target.log |
  sed -e 's/stat::number_of_executed_units:/executions:/' -e 's/stat::average_exec_per_sec:/per second:/' \
    -e 's/stat::new_units_added:/new inputs:/'
grep -E '^Slowest unit:' $build/$target.log | tail -n 3 || true
executed=$(grep -oP '^stat::number_of_executed_units: \K[0-9]+' $build/$target.log || echo 0)
# The last line of the time file: a failed program adds a "Command exited" line before it.
read -r user system < <(tail -n 1 "$finds.cpu")
awk -v n="$executed" -v u="$user" -v s="$system" 'BEGIN { if (u + s > 0) printf "per CPU second: %d (%.1f s of CPU)\n", n / (u + s), u + s }'
rm -f "$finds.cpu"
if [[ $status -ne 0 ]]; then
  echo "$target: the run ended with status $status; see $build/$target.log and $build/artifacts/" >&2
  exit 1
fi

before=$(ls "$corpus" | wc -l)
# Edges only, not hit counts: the committed corpus stays a small seed set (hit counts come back
# within seconds of the next run).
nice -n 19 "$program" -merge=1 -use_counters=0 "$corpus" "$finds" >>$build/$target.log 2>&1
echo "corpus: $before -> $(ls "$corpus" | wc -l) files in $corpus"
