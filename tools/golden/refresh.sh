#!/bin/sh
# Makes the reference images of golden-image tests again from what the tests
# draw now, then lists the references that changed.
#
#   sh tools/golden/refresh.sh <test name pattern> [preset]
#
# The pattern selects the tests as "ctest -R" does (for example
# "DxGlMaterials.*Golden"); the preset's build (default: "default") must be
# up to date. The tests write each reference beside their source, in its
# "golden" folder, instead of comparing with it. Look at every new or changed
# image before committing it: a reference is what the test will hold the
# drawing to from then on.
set -eu
if [ $# -lt 1 ]; then
    echo "usage: sh tools/golden/refresh.sh <test name pattern> [preset]" >&2
    exit 2
fi
pattern=$1
preset=${2:-default}
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

KS_GOLDEN_REFRESH=1 ctest --preset "$preset" -R "$pattern" --output-on-failure
echo "References written or changed:"
git status --short --untracked-files=all -- '*/golden/*.ppm' '*/golden/*.pam'
