#!/usr/bin/env bash
# Fuzzes one target for a while with its committed corpus and merges what it found into the corpus.
#
#   tools/fuzz.sh TARGET MINUTES
#
# TARGET is one of reply_parsers, profile_reader, image_loader, codepage, reply_applier (see
# fuzz/README.md). Builds the libFuzzer programs with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, runs TARGET under nice for MINUTES, then adds to
# fuzz/corpus/TARGET/ only the new inputs that reach code (edges) the corpus did not (libFuzzer's
# -merge=1). A crash stops the run and leaves its input in build-fuzz/artifacts/; the line
# "executions:" gives the count of inputs run. FUZZ_RUNS=N ends the run after N inputs if that
# comes first.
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
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_C_FLAGS_DEBUG=-O1 -g" "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" \
  -DTAVRIN_SANITIZE=address,undefined -DTAVRIN_BUILD_FUZZ=ON -DTAVRIN_BUILD_TESTS=OFF \
  -DTAVRIN_BUILD_UI=OFF -DTAVRIN_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
nice -n 19 cmake --build build-fuzz --target "${target}_fuzz"

program=build-fuzz/fuzz/${target}_fuzz
finds=$(mktemp -d)
trap 'rm -rf "$finds"' EXIT
mkdir -p build-fuzz/artifacts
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
nice -n 19 "$program" "${dict[@]}" "${options[@]}" -max_total_time=$((minutes * 60)) -runs="${FUZZ_RUNS:--1}" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$target-" "$finds" "$corpus" \
  2>build-fuzz/$target.log || status=$?
grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' build-fuzz/$target.log |
  sed -e 's/stat::number_of_executed_units:/executions:/' -e 's/stat::average_exec_per_sec:/per second:/' \
    -e 's/stat::new_units_added:/new inputs:/'
if [[ $status -ne 0 ]]; then
  echo "$target: the run ended with status $status; see build-fuzz/$target.log and build-fuzz/artifacts/" >&2
  exit 1
fi

before=$(ls "$corpus" | wc -l)
# Edges only, not hit counts: the committed corpus stays a small seed set (hit counts come back
# within seconds of the next run).
nice -n 19 "$program" -merge=1 -use_counters=0 "$corpus" "$finds" >>build-fuzz/$target.log 2>&1
echo "corpus: $before -> $(ls "$corpus" | wc -l) files in $corpus"
