#!/bin/sh
# Installs what is missing, checks the tree's naming, layering, words and layout,
# then builds and runs every test: once with GCC, once with Clang under
# AddressSanitizer and UndefinedBehaviorSanitizer (which also builds the fuzz
# targets and runs each one briefly). That each gate fails on what it forbids
# is the test "gates" of the plain build.
set -eu
cd "$(dirname "$0")/.."
sh tools/setup.sh
echo "=== gates ==="
python3 tools/check-layers.py
python3 tools/check-words.py
sh tools/check-format.sh
for preset in default asan; do
    echo "=== $preset ==="
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
