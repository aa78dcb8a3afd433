#!/usr/bin/env bash
# Builds the printer profiles of data/profiles from measured printing
# conditions: one profile per media family, made by ArgyllCMS colprof from the
# family's measurement set with the family's total ink limit and black
# generation.  The colour tables and the preview read these profiles; they are
# committed, so neither the build nor the program needs ArgyllCMS.
#
#   tools/tablegen/make_profiles.sh [OUTDIR]     (default: data/profiles)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$here/data/profiles}
sets=/usr/share/color/icc

command -v colprof >/dev/null ||
  { echo "make_profiles: colprof not found: install the Debian package 'argyll' (tools/install-deps.sh --regen)" >&2; exit 2; }
srgb=$sets/sRGB.icc
for f in FOGRA39L FOGRA29L FOGRA28L; do
  [ -f "$sets/$f.ti3" ] ||
    { echo "make_profiles: $sets/$f.ti3 missing: install the Debian package 'icc-profiles-free' (tools/install-deps.sh --regen)" >&2; exit 2; }
done

# family  measurement set  ink limit %  black generation (colprof -k)
families=(
  "glossy FOGRA39L 300 r"
  "photo  FOGRA39L 270 z"
  "film   FOGRA39L 240 r"
  "coated FOGRA28L 280 r"
  "plain  FOGRA29L 250 r"
)
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for line in "${families[@]}"; do
  read -r family set limit black <<<"$line"
  cp "$sets/$set.ti3" "$work/$family.ti3"
  (cd "$work" && colprof -qm -k"$black" -l"$limit" -cmt -dpp -S "$srgb" \
     -D "tarvisk $family: $set (icc-profiles-free), ink limit $limit %" \
     -O "$out/$family.icc" "$family" >"$work/$family.log" 2>&1) &
done
wait
for line in "${families[@]}"; do
  read -r family _ <<<"$line"
  [ -s "$out/$family.icc" ] || { echo "make_profiles: colprof failed for $family:" >&2; cat "$work/$family.log" >&2; exit 1; }
  echo "$out/$family.icc"
done
