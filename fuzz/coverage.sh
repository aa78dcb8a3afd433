#!/usr/bin/env bash
# Line coverage of the library (src/) reached by each fuzz target.
#
#   fuzz/coverage.sh [DIR ...]
#
# Builds every target with clang's source-based coverage
# (-fprofile-instr-generate -fcoverage-mapping; the undefined-behaviour
# sanitizer only, whose runtime the build tools need beside the fuzzer hooks) in
# build/coverage, runs each once over its committed seeds (fuzz/corpus/NAME)
# and over DIR/NAME or DIR/corpus-NAME of every DIR given (the corpus a fuzz
# run grew, e.g. build/fuzz), and prints the share of src/ lines each target
# executed, then all targets together.  The per-file table of the union is
# left in build/coverage/report.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in clang++-14 llvm-profdata-14 llvm-cov-14; do
  command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 1; }
done
out=build/coverage
flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$out" -DTARVISK_FUZZ=ON -DTARVISK_TESTS=OFF -DTARVISK_CLI=OFF \
  -DTARVISK_SANITIZE=undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
targets=()
for source in fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  targets+=("${name#fuzz_}")
done
cmake --build "$out" -j 4 --target $(printf 'tarvisk_fuzz_%s ' "${targets[@]}") >/dev/null

# Lines, missed lines and the share of src/ in one profile.
summary() {
  llvm-cov-14 report "$@" src/ | awk '$1 == "TOTAL" { printf "%7s of %s src/ lines (%d not reached)\n", $10, $8, $9 }'
}

profiles=() objects=()
for name in "${targets[@]}"; do
  binary=$out/fuzz/tarvisk_fuzz_$name
  inputs=(fuzz/corpus/"$name")
  for dir in "$@"; do
    for candidate in "$dir/$name" "$dir/corpus-$name"; do
      [[ -d $candidate ]] && inputs+=("$candidate")
    done
  done
  rm -f "$out"/"$name"-*.profraw
  # A finding stops the run; the profile of what ran before it is kept.
  LLVM_PROFILE_FILE="$out/$name-%p.profraw" "$binary" -runs=0 "${inputs[@]}" >"$out/$name.log" 2>&1 || true
  llvm-profdata-14 merge -sparse "$out"/"$name"-*.profraw -o "$out/$name.profdata"
  printf '%-8s %s  (%s)\n' "$name" "$(summary "$binary" -instr-profile="$out/$name.profdata")" "${inputs[*]}"
  profiles+=("$out/$name.profdata")
  objects+=(-object "$binary")
done
llvm-profdata-14 merge -sparse "${profiles[@]}" -o "$out/all.profdata"
first=${objects[1]}
printf '%-8s %s\n' "together" "$(summary "$first" "${objects[@]:2}" -instr-profile="$out/all.profdata")"
llvm-cov-14 report "$first" "${objects[@]:2}" -instr-profile="$out/all.profdata" src/ >"$out/report.txt"
