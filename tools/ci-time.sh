#!/bin/sh
# Measures what continuous integration costs on a machine of two cores.
#
#   sh tools/ci-time.sh [<commit>]        (default: HEAD)
#
# Clones the commit into a temporary folder, runs .ci/run there pinned to
# two cores (taskset -c 0,1) with two build jobs and without the compiler
# cache, as a cold CI run would, and prints the time of each phase: setup,
# gates, then configure, build and test of each preset. The phases are told
# apart by what the steps themselves print (the "=== name ===" headings of
# tools/test.sh, CMake's "Build files have been written", CTest's "Test
# project"), so older commits can be measured too. The whole output is kept
# in ci-time.log in the current folder; the exit status is that of the run.
set -eu
commit=${1:-HEAD}
repo=$(cd "$(dirname "$0")/.." && git rev-parse --show-toplevel)
rev=$(git -C "$repo" rev-parse --verify "$commit^{commit}")
log=$(pwd)/ci-time.log
work=$(mktemp -d "${TMPDIR:-/tmp}/ks-ci-time-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

git clone -q --no-local "$repo" "$work/src"
git -C "$work/src" checkout -q --detach "$rev"
echo "ci-time: $(git -C "$work/src" log -1 --format='%h %s') in $work/src"

status=0
(
    cd "$work/src"
    # No compiler cache: neither the launchers of the environment nor the
    # one the build finds for itself.
    unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER CCACHE_DIR
    export CCACHE_DISABLE=1
    # Two build jobs; the tests take what tools/test.sh gives two cores.
    export CMAKE_BUILD_PARALLEL_LEVEL=2
    unset CTEST_PARALLEL_LEVEL
    export CI=${CI:-true}
    if taskset -c 0,1 sh .ci/run 2>&1; then
        echo "ci-time: exit 0"
    else
        echo "ci-time: exit $?"
    fi
) | python3 -c '
import re, sys, time

start = time.monotonic()
phase, since, preset = "setup", start, None
rows = []
status = "?"

def enter(name):
    global phase, since
    now = time.monotonic()
    rows.append((phase, now - since))
    phase, since = name, now

with open(sys.argv[1], "w") as log:
    for line in sys.stdin:
        log.write(line)
        log.flush()
        heading = re.match(r"^=== (\S+) ===$", line.strip())
        if heading:
            name = heading.group(1)
            if name == "gates":
                enter("gates")
            else:
                # A preset starts with its configure step; older scripts
                # name only the preset.
                preset = name.split("-")[0]
                if not phase.startswith(preset + " configure"):
                    enter(preset + " configure")
        elif preset and line.startswith("-- Build files have been written"):
            enter(preset + " build")
        elif preset and line.startswith("Test project "):
            enter(preset + " test")
        elif line.startswith("ci-time: exit "):
            status = line.split()[-1]
        else:
            continue
        sys.stdout.write(line)
        sys.stdout.flush()
    enter("end")
    total = time.monotonic() - start
    print()
    for name, seconds in rows:
        print(f"{name:<20} {int(seconds) // 60:3d}:{int(seconds) % 60:02d}")
    rows.append(("total", total))
    for name, seconds in rows[-1:]:
        print(f"{name:<20} {int(seconds) // 60:3d}:{int(seconds) % 60:02d}   (exit {status})")
    sys.exit(0 if status == "0" else 1)
' "$log" || status=$?
exit $status
