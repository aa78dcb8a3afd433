#!/usr/bin/env bash
# Installs what a fresh machine lacks for building and testing Tarvisk (Debian).
#   tools/install-deps.sh          build and test (the colour tables come from data/)
#   tools/install-deps.sh --regen  also what remaking the printer profiles needs
#                                  (ArgyllCMS colprof and the measured printing
#                                  conditions of icc-profiles-free)
set -e
regen=0
[ "${1:-}" = "--regen" ] && regen=1
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v pkg-config >/dev/null || need+=(pkg-config)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/png.h ] || need+=(libpng-dev)
[ -f /usr/include/jpeglib.h ] || need+=(libjpeg-dev)
[ -f /usr/include/lcms2.h ] || need+=(liblcms2-dev)
if [ $regen -eq 1 ]; then
  command -v colprof >/dev/null || need+=(argyll)
  [ -f /usr/share/color/icc/FOGRA39L.ti3 ] || need+=(icc-profiles-free)
fi
[ ${#need[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${need[*]}"
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${need[@]}"
