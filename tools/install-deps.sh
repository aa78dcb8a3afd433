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
# The CUPS driver: libcups's raster interface and libtiff to build it; for
# its tests Ghostscript, CUPS's filter chain (cupsfilter, cups-filters'
# PDF to raster), ppdc and cupstestppd, libtiff's own tools reading the
# TIFF back, and the real pages printed (CUPS's test page in cups-filters,
# the colour-management guide in ghostscript-doc).
[ -f /usr/include/cups/raster.h ] || need+=(libcups2-dev)
[ -n "$(ls /usr/include/tiffio.h /usr/include/*/tiffio.h 2>/dev/null)" ] || need+=(libtiff-dev)
command -v tiffinfo >/dev/null || need+=(libtiff-tools)
command -v gs >/dev/null || need+=(ghostscript)
[ -f /usr/share/doc/ghostscript/GS9_Color_Management.pdf ] || need+=(ghostscript-doc)
[ -x /usr/sbin/cupsfilter ] || need+=(cups)
[ -x /usr/sbin/cupsd ] || need+=(cups-daemon)
command -v lp >/dev/null && command -v cupstestppd >/dev/null || need+=(cups-client)
command -v ppdc >/dev/null || need+=(cups-ppdc)
[ -f /usr/share/cups/data/testprint ] && [ -x /usr/lib/cups/filter/gstoraster ] || need+=(cups-filters)
[ -f /usr/include/fftw3.h ] || need+=(libfftw3-dev)
# tarvisk reads TIFF through libtiff, renders PDF and PostScript with
# Ghostscript (its tests print a PDF that ghostscript-doc ships).
pkg-config --exists libtiff-4 2>/dev/null || need+=(libtiff-dev pkg-config)
# Embedded ICC profiles through Little CMS; the tests' profiles.
pkg-config --exists lcms2 2>/dev/null || need+=(liblcms2-dev pkg-config)
[ -f /usr/share/color/icc/compatibleWithAdobeRGB1998.icc ] || need+=(icc-profiles-free)
# report.json through nlohmann-json.
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
[ -f /usr/include/lcms2.h ] || need+=(liblcms2-dev)
if [ $regen -eq 1 ]; then
  command -v colprof >/dev/null || need+=(argyll)
  [ -f /usr/share/color/icc/FOGRA39L.ti3 ] || need+=(icc-profiles-free)
fi
# The fuzz targets (clang 14 with libFuzzer) and their coverage report.
command -v clang++-14 >/dev/null || need+=(clang-14)
ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
command -v llvm-cov-14 >/dev/null || need+=(llvm-14)
# The printer application: PAPPL (and pkg-config to find it) to build it;
# for its end-to-end test ipptool with its print-job test (cups-ipp-utils)
# and python3 to fetch the web pages.
[ -f /usr/include/pappl/pappl.h ] || need+=(libpappl-dev)
command -v pkg-config >/dev/null || need+=(pkg-config)
command -v ipptool >/dev/null && [ -f /usr/share/cups/ipptool/print-job.test ] || need+=(cups-ipp-utils)
command -v python3 >/dev/null || need+=(python3)
[ ${#need[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${need[*]}"
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${need[@]}"
