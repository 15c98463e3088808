#!/usr/bin/env bash
# Installs what the demo or the test command needs, from Debian's packages, when it is not on
# the machine yet: run as root it installs with apt-get; otherwise it names what is missing.
#   scripts/deps.sh demo    the build: g++, CMake, Boost's headers (drevbank serve), zlib
#                           (mod packages)
#   scripts/deps.sh test    the build and every test: also GoogleTest, strace, clang-format,
#                           FFmpeg, espeak-ng, flite, sox, NumPy and SciPy (the sound tests),
#                           pocketsphinx-testdata (recorded speech for the MicroTalk corpus),
#                           Chromium with chromedriver and Selenium (the browser test), zip,
#                           unzip and 7-Zip (the ZIP tests), and MinGW-w64 with its zlib and
#                           Wine (the Windows group, which the test command skips, saying so,
#                           when they are missing and cannot be installed)
set -euo pipefail
purpose=${1:-test}

need=() optional=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/boost/beast.hpp ] || need+=(libboost-dev)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
if [ "$purpose" = test ]; then
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  [ -d /usr/src/googletest ] || need+=(googletest)
  command -v strace >/dev/null || need+=(strace)
  # The format check of the sources.
  command -v clang-format >/dev/null || need+=(clang-format)
  # The sound quality tests judge our streams with FFmpeg and speak test lines with espeak-ng.
  command -v ffmpeg >/dev/null || need+=(ffmpeg)
  command -v espeak-ng >/dev/null || need+=(espeak-ng)
  command -v sox >/dev/null || need+=(sox)
  # The MicroTalk corpus test speaks its clips with flite too and measures them with NumPy
  # and SciPy.
  command -v flite >/dev/null || need+=(flite)
  # Its recorded human speech comes from pocketsphinx's test data.
  [ -d /usr/share/pocketsphinx/test/data/librivox ] || need+=(pocketsphinx-testdata)
  /usr/bin/python3 -c 'import numpy' 2>/dev/null || need+=(python3-numpy)
  /usr/bin/python3 -c 'import scipy' 2>/dev/null || need+=(python3-scipy)
  # The browser test of drevbank serve.
  command -v chromium >/dev/null || need+=(chromium)
  command -v chromedriver >/dev/null || need+=(chromium-driver)
  /usr/bin/python3 -c 'import selenium' 2>/dev/null || need+=(python3-selenium)
  # Packages made by Info-ZIP zip and 7-Zip read back; the writer's pass unzip -t.
  command -v zip >/dev/null || need+=(zip)
  command -v unzip >/dev/null || need+=(unzip)
  command -v 7z >/dev/null || need+=(p7zip-full)
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || optional+=(g++-mingw-w64-x86-64 mingw-w64)
  # The static zlib that drevbank.exe links.
  [ -f /usr/x86_64-w64-mingw32/lib/libz.a ] || optional+=(libz-mingw-w64-dev)
  command -v wine >/dev/null || optional+=(wine wine64)
fi
all=("${need[@]}" "${optional[@]}")
[ ${#all[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "=== installing: ${all[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${all[@]}" >/dev/null
  exit 0
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "missing: ${need[*]}; install them (Debian: sudo apt-get install ${need[*]})" >&2
  exit 1
fi
