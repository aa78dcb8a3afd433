#!/usr/bin/env bash
# Shows that the working tree behaves exactly as an earlier revision:
#   tools/equivalence.sh [REVISION [NEWER]]  (default 9bdc6d1 and the working tree)
# Builds REVISION and the working tree (or revision NEWER) side by side under
# build/equivalence,
# then requires, of the two builds:
#   1. the whole suite passes in each (and, in the working tree, once more with
#      every packed-instruction variant forced to its portable form, when the
#      tree knows TARVISK_PORTABLE);
#   2. the committed fuzz seeds run through the job and configuration targets
#      give the same trace (tools/equivalence/trace.h: every export's status,
#      memory count, refusal and output row);
#   3. `tarvisk print` of the demo chart gives the same exit status, dye
#      planes, preview and report (less its timings) on every set-up the sweep
#      accepts, and `tarvisk info`, `memory` and `table` print the same.
# Prints one line per comparison and a summary; exits 1 on any difference.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rev=${1:-9bdc6d1}
jobs=${JOBS:-4}
work=$root/build/equivalence
old=$work/old new=$work/new
mkdir -p "$work"

echo "== building $rev and the working tree"
# A revision's sources, extracted once into DIR (kept while it is the same).
extract() {  # revision, dir, build dir
  local commit
  commit=$(git rev-parse "$1^{commit}")
  if [ "$(cat "$2/.revision" 2>/dev/null)" != "$commit" ]; then
    rm -rf "$2" "$3" && mkdir -p "$2"
    git archive "$commit" | tar -x -C "$2"
    echo "$commit" >"$2/.revision"
  fi
}
extract "$rev" "$work/old-src" "$old"
newsrc=$root
if [ -n "${2:-}" ]; then newsrc=$work/new-src; extract "$2" "$newsrc" "$new"; fi
cmake -S "$work/old-src" -B "$old" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake -S "$newsrc" -B "$new" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$old" -j "$jobs" >/dev/null
cmake --build "$new" -j "$jobs" >/dev/null

failed=0
differ() { echo "DIFFERENT: $*"; failed=1; }

echo "== 1. the suite"
suite() {  # build dir, label, environment
  local dir=$1 label=$2; shift 2
  if (cd "$dir" && env "$@" ctest -j "$jobs" >"$work/ctest-$label.log" 2>&1); then
    echo "$label: $(grep -E 'tests passed' "$work/ctest-$label.log")"
  else
    differ "$label: the suite fails (see $work/ctest-$label.log)"
  fi
}
suite "$old" old
suite "$new" new
if grep -rq TARVISK_PORTABLE "$newsrc/src"; then suite "$new" new-portable TARVISK_PORTABLE=1; fi
# Every test the old suite ran still runs.
listed() { (cd "$1" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p' | sed 's/  *# GetParam.*//; s#/[0-9]*-byte object <.*>##' | sort -u); }
listed "$old" >"$work/tests-old"
listed "$new" >"$work/tests-new"
missing=$(comm -23 "$work/tests-old" "$work/tests-new" | wc -l)
[ "$missing" -eq 0 ] && echo "every one of the $(wc -l <"$work/tests-old") old tests is still there" ||
  differ "$missing old tests are gone: $(comm -23 "$work/tests-old" "$work/tests-new" | head -5 | tr '\n' ' ')"

echo "== 2. the fuzz seeds"
# The fuzzers' header-only input splitter, on its own (not clang's other headers).
mkdir -p "$work/fuzzinc/fuzzer"
cp "$(find /usr/lib/llvm-* -name FuzzedDataProvider.h 2>/dev/null | head -1)" "$work/fuzzinc/fuzzer/"
fuzzinc=$work/fuzzinc
for target in job config; do
  for side in old new; do
    dir=$work/$side src=$work/old-src
    [ "$side" = new ] && src=$newsrc
    g++ -std=c++20 -O1 -I"$fuzzinc" -I"$src/include" -I"$root/tools/equivalence" \
      -include "$root/tools/equivalence/trace.h" "$root/fuzz/fuzz_$target.cpp" "$root/tools/equivalence/replay.cpp" \
      -L"$dir" -Wl,-rpath,"$dir" -ltarvisk -o "$work/replay-$target-$side"
    "$work/replay-$target-$side" "$root"/fuzz/corpus/$target/* | sed "s#$root/##" >"$work/seeds-$target-$side"
  done
  if cmp -s "$work/seeds-$target-old" "$work/seeds-$target-new"; then
    echo "fuzz $target: $(wc -l <"$work/seeds-$target-new") seeds, same traces"
  else
    differ "fuzz $target: $(diff "$work/seeds-$target-old" "$work/seeds-$target-new" | grep -c '^>') seeds differ"
  fi
done

echo "== 3. the program on every set-up the sweep accepts"
(cd "$new/tests" && TARVISK_SWEEP_SETUPS="$work/setups" ./tarvisk_tests_sweep \
  --gtest_filter=Sweep.AcceptedSetUpsPrintTheChartRightRefusedOnesSayWhy >/dev/null)
"$new/cli/tarvisk" chart "$work/chart.png" 240 180 >/dev/null
# One set-up description to the program's options.
cat >"$work/options.py" <<'PY'
import sys
formats = {"0": "planar", "2": "index8", "3": "rgb24", "5": "kcmy"}
sets = {"1": "k", "4": "kcmy", "6": "six"}
for n, line in enumerate(sys.stdin):
    w = line.split()
    f = dict(zip(w[0:16:2], w[1:16:2]))
    opts = ["--product", f["product"], "--media", f["media"], "--quality", f["quality"],
            "--halftoning", f["halftoning"], "--input-format", formats[f["format"]],
            "--input-resolution", f["input"] + "x" + f["input"], "--dyes", sets[f["dyes"]]]
    if f["forceGrayPlain"] == "1": opts.append("--force-gray-plain")
    k = w[w.index("K") + 1].split("@")
    opts += ["--k-levels", k[0], "--k-resolution", k[1]]
    if "C" in w:
        c = w[w.index("C") + 1].split("@")
        opts += ["--c-levels", c[0], "--c-resolution", c[1]]
    print(n, " ".join(opts))
    # Every tenth set-up also with the colour adjustments, gains, gray and a
    # measured dye amount.
    if n % 10 == 0:
        for v, extra in enumerate(["--intensity -1 --gain 2", "--tone 1 --saturation -2 --color-temperature 2",
                                   "--gray --intensity 2", "--dye-calibration 9000 --gain -1"]):
            print("%d.%d" % (n, v), " ".join(opts), extra)
PY
python3 "$work/options.py" <"$work/setups" >"$work/runs"
cat >"$work/run-one.sh" <<'SH'
#!/usr/bin/env bash
# run-one.sh WORK N OPTIONS...: prints set-up N with both programs and compares.
work=$1 n=$2; shift 2
for side in old new; do
  out=$work/print/$side/$n
  rm -rf "$out"
  "$work/$side/cli/tarvisk" print "$work/chart.png" -o "$out" -q "$@" >"$out.log" 2>&1
  echo "exit $?" >>"$out.log"
  [ -f "$out/report.json" ] && grep -v '"time"' "$out/report.json" >"$out/report.cmp" && rm "$out/report.json"
done
if diff -r "$work/print/old/$n" "$work/print/new/$n" >/dev/null && cmp -s "$work/print/old/$n.log" "$work/print/new/$n.log"; then
  rm -rf "$work/print/old/$n" "$work/print/new/$n" "$work/print/old/$n.log" "$work/print/new/$n.log"
else
  echo "set-up $n differs: $*"
fi
SH
chmod +x "$work/run-one.sh"
rm -rf "$work/print" && mkdir -p "$work/print/old" "$work/print/new"
xargs -P "$jobs" -L 1 "$work/run-one.sh" "$work" <"$work/runs" >"$work/print-differences"
if [ -s "$work/print-differences" ]; then
  differ "$(wc -l <"$work/print-differences") of $(wc -l <"$work/runs") set-ups print differently, e.g.: $(head -1 "$work/print-differences")"
else
  echo "tarvisk print: $(wc -l <"$work/runs") set-ups, the same planes, preview, report and exit status"
fi
commands=("info" "memory" "memory 2550 --dyes six --product 12" "memory 1000 --product 20"
          "table 100" "table 122" "table 210 10 200 30" "table 210" "table 630" "table 120" "table 701" "table 900" "table 101" "--version")
same=0
for command in "${commands[@]}"; do
  for side in old new; do
    # shellcheck disable=SC2086
    rc=0
    "$work/$side/cli/tarvisk" $command >"$work/cmd-$side" 2>&1 || rc=$?
    echo "exit $rc" >>"$work/cmd-$side"
  done
  if cmp -s "$work/cmd-old" "$work/cmd-new"; then same=$((same + 1)); else differ "tarvisk $command prints differently"; fi
done
echo "tarvisk info, memory, table, --version: $same of ${#commands[@]} commands print the same"

if [ "$failed" -eq 0 ]; then echo "== equivalent to $rev"; else echo "== NOT equivalent to $rev"; exit 1; fi
