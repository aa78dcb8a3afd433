#!/usr/bin/env bash
# Installs what a fresh machine lacks for building and testing Tarvisk (Debian).
set -e
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/png.h ] || need+=(libpng-dev)
[ -f /usr/include/jpeglib.h ] || need+=(libjpeg-dev)
# tarvisk reads TIFF through libtiff, renders PDF and PostScript with
# Ghostscript (its tests print a PDF that ghostscript-doc ships).
pkg-config --exists libtiff-4 2>/dev/null || need+=(libtiff-dev pkg-config)
command -v gs >/dev/null || need+=(ghostscript)
[ -f /usr/share/doc/ghostscript/GS9_Color_Management.pdf ] || need+=(ghostscript-doc)
# Embedded ICC profiles through Little CMS; the tests' profiles.
pkg-config --exists lcms2 2>/dev/null || need+=(liblcms2-dev pkg-config)
[ -f /usr/share/color/icc/compatibleWithAdobeRGB1998.icc ] || need+=(icc-profiles-free)
# report.json through nlohmann-json.
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
[ ${#need[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${need[*]}"
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${need[@]}"
