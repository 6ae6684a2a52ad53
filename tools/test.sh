#!/bin/sh
# Installs what is missing, builds and runs every test: once with GCC, once
# with Clang under AddressSanitizer and UndefinedBehaviorSanitizer (which also
# builds the fuzz targets and runs each one briefly).
set -eu
cd "$(dirname "$0")/.."
sh tools/setup.sh
for preset in default asan; do
    echo "=== $preset ==="
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
