#!/usr/bin/env bash
# A letter page at 600 dpi through rastertotarvisk, against `tarvisk print` of
# the same pixels: what the filter adds to the library's work.
#
#   bench/filter_page.sh [BUILD_DIR]     (default build/release)
#
# Page 2 of the colour-management guide (ghostscript-doc) is rendered once to
# CUPS raster (RGB, 8 bits) and to PAM; then each program runs three times
# and the median wall time is reported, with the time spent in the library's
# NxHalfToneBand / NxSkipWhiteSpace calls as each program measures it (this
# includes the programs' own output callbacks: the filter counts ink and
# hands rows to its device writer there).
set -euo pipefail
BUILD=${1:-build/release}
PDF=/usr/share/doc/ghostscript/GS9_Color_Management.pdf
work=$(mktemp -d /tmp/tarvisk-filter-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=cups -r600 -dcupsColorSpace=1 -dcupsBitsPerColor=8 \
  -dFirstPage=2 -dLastPage=2 -sOutputFile="$work/page.ras" "$PDF" 2>/dev/null
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r600 -dFirstPage=2 -dLastPage=2 -sOutputFile="$work/page.ppm" "$PDF"

median() { sort -n | sed -n 2p; }
filter() {
  for i in 1 2 3; do
    start=$(date +%s.%N)
    "$BUILD/filter/rastertotarvisk" 1 bench page 1 "tarvisk-product=8" "$work/page.ras" > "$work/out.tif" 2> "$work/log"
    end=$(date +%s.%N)
    lib=$(sed -n 's/.*, \([0-9.]*\) s of them in the library.*/\1/p' "$work/log")
    echo "$(echo "$end - $start" | bc) $lib"
  done | sort -n | sed -n 2p
}
program() {
  for i in 1 2 3; do
    rm -rf "$work/print"
    start=$(date +%s.%N)
    "$BUILD/cli/tarvisk" print "$work/page.ppm" -o "$work/print" -q --product 8 --dyes kcmy --levels 2 \
      --resolution 600 --input-resolution 600 >/dev/null
    end=$(date +%s.%N)
    lib=$(sed -n 's/.*"librarySeconds": \([0-9.]*\).*/\1/p' "$work/print/report.json")
    echo "$(echo "$end - $start" | bc) $lib"
  done | sort -n | sed -n 2p
}
read -r fw fl < <(filter)
read -r pw pl < <(program)
printf '%-34s %8s %10s\n' "letter page, 600 dpi, product 8" "wall s" "in bands s"
printf '%-34s %8.3f %10.3f\n' "rastertotarvisk (raster -> TIFF)" "$fw" "$fl"
printf '%-34s %8.3f %10.3f\n' "tarvisk print (PPM -> PBM, preview)" "$pw" "$pl"
