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
# Ninja builds with as many jobs as there are cores, and two more; the tests
# run the same way, since many of them wait on a child process, a socket or
# a pipe rather than compute (the presets' fixed four would leave most of a
# larger machine idle).
jobs=${CTEST_PARALLEL_LEVEL:-$(($(nproc) + 2))}
for preset in default asan; do
    echo "=== $preset ==="
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset" -j "$jobs"
done
