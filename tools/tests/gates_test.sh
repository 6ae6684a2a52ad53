#!/bin/sh
# Shows that the tree's gates hold today and fail on what they forbid.
#
#   sh tools/tests/gates_test.sh
#
# The tree is copied into a temporary folder (the copy is not a git checkout,
# so the gates walk its files). Each gate must pass on the copy as it is;
# then violations are planted in the copy and each gate must fail, naming
# every planted file and line.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
root=$(cd "$here/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ks-gates-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0

fail () {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The words the words gate looks for are planted masked, so that this test
# never spells them itself: a tilde drops out, and =S= is the section sign.
unmask () {
    printf '%s\n' "$1" | sed -e "s/=S=/$(printf '\302\247')/g" -e 's/~//g'
}

# Runs a gate; expects the exit code and, in its output, each given text.
expect () {
    code=$1
    shift
    gate=$1
    shift
    set +e
    output=$("$@" 2>&1)
    got=$?
    set -e
    if [ "$got" -ne "$code" ]; then
        fail "$gate exited $got, not $code"
        echo "$output" >&2
    fi
    while read -r text; do
        [ -z "$text" ] && continue
        text=$(unmask "$text")
        case "$output" in
        *"$text"*) ;;
        *) fail "$gate did not report: $text" ;;
        esac
    done
}

plant () {
    path=$(unmask "$1")
    mkdir -p "$(dirname "$tree/$path")"
    unmask "$2" > "$tree/$path"
}

tree="$work/tree"
mkdir "$tree"
git -C "$root" ls-files -z --cached --others --exclude-standard \
    | (cd "$root" && xargs -0 tar -cf - --no-recursion) | tar -xf - -C "$tree"

expect 0 check-layers python3 "$here/check-layers.py" "$tree" </dev/null
expect 0 check-words python3 "$here/check-words.py" "$tree" </dev/null
# The formatting gate reads every C++ file of the tree and the gates step of
# tools/test.sh already runs it on the tree as it is; here it is shown to
# fail on what it forbids, in a tree of the planted files and the layout.
have_format=0
if command -v clang-format-14 >/dev/null 2>&1 || command -v clang-format >/dev/null 2>&1; then
    have_format=1
elif [ -n "${CI:-}" ] && [ "$CI" != 0 ] && [ "$CI" != false ]; then
    fail "no clang-format (tools/setup.sh installs it)"
else
    echo "gates_test: no clang-format; the formatting check is not tried" >&2
fi

# Names and layers.
plant base/rtl/plantedpublic.h '#pragma once
void IPlantedHelper ();
class Planted {};'
plant base/rtl/plantedint.h '#pragma once
void PlantedHelper ();'
plant base/rtl/plantedseam.h '#pragma once
class CIPlanted;
void PlantedSeam ();'
plant base/rtl/plantedup.cpp '#include "engine/frame/frapi.h"'
plant engine/frame/plantedup.cpp '#include "game/main/planted.h"'
plant engine/frame/plantedos.cpp '#include <vector>
#include <unistd.h>'
plant engine/event/tests/planted_test.cpp '#include "engine/frame/frint.h"'
plant tests/support/plantedkit.cpp '#include "engine/event/evtint.h"'
plant base/rtl/plantedseamuse.cpp '#include "base/os/exe/exeseam.h"'
plant engine/frame/tests/plantedsys_test.cpp '#include <csignal>'
plant base/rtl/plantednet.cpp '#include "net/msg/msg.h"'
plant net/msg/plantedup.cpp '#include "net/msg/msg.h"
#include "game/main/planted.h"
#include <net/if.h>'
plant engine/frame/plantednet.cpp '#include "net/msg/msg.h"'
# Two libraries that use each other: one links the other, which includes a
# header of the first. (The runtime library's planted include of the frame
# system above closes a cycle of libraries as well.)
plant game/plantedlow/CMakeLists.txt 'ks_subsystem(plantedlow)
ks_module(plantedlow)'
plant game/plantedlow/plantedlow.cpp '#include "game/plantedhigh/plantedhigh.h"'
plant game/plantedhigh/CMakeLists.txt 'ks_subsystem(plantedhigh)
ks_depends(plantedhigh ks_plantedlow ks_rtl)
ks_module(plantedhigh)'
plant game/plantedhigh/plantedhigh.h '#pragma once'
plant engine/gr/dx9/plantedlayer.cpp '#include "engine/gr/grddi.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/img/imgfmt.h"'
# Allowed: the driver's own system headers, a module's tests with its own
# internal header, any test with another module's seam, the driver's tests
# with the layer they drive.
plant engine/gr/dx9/plantedok.cpp '#include <SDL.h>'
plant engine/gr/dx9/tests/plantedlayer_test.cpp '#include "engine/gr/grdevice.h"'
plant engine/frame/tests/plantedok_test.cpp '#include "engine/frame/frint.h"
#include "base/os/exe/exeseam.h"'
expect 1 check-layers python3 "$here/check-layers.py" "$tree" <<'TEXTS'
base/rtl/plantedpublic.h:2: I-prefixed function IPlantedHelper
base/rtl/plantedpublic.h:3: class Planted is not named
base/rtl/plantedint.h:2: function PlantedHelper of an internal header lacks the I prefix
base/rtl/plantedseam.h:2: internal class CIPlanted outside an internal
base/rtl/plantedseam.h:3: function PlantedSeam of a seam header lacks the I prefix
base/rtl/plantedup.cpp:1: base includes the higher layer's engine/frame/frapi.h
engine/frame/plantedup.cpp:1: engine includes the higher layer's game/main/planted.h
engine/frame/plantedos.cpp:2: operating-system header <unistd.h>
engine/event/tests/planted_test.cpp:1: test code includes engine/frame/frint.h
tests/support/plantedkit.cpp:1: test code includes engine/event/evtint.h
base/rtl/plantedseamuse.cpp:1: product code includes base/os/exe/exeseam.h
engine/frame/tests/plantedsys_test.cpp:1: operating-system header <csignal>
base/rtl/plantednet.cpp:1: base includes the higher layer's net/msg/msg.h
net/msg/plantedup.cpp:2: net includes the higher layer's game/main/planted.h
net/msg/plantedup.cpp:3: operating-system header <net/if.h>
engine/frame/plantednet.cpp:1: engine includes the higher layer's net/msg/msg.h
game/plantedhigh/CMakeLists.txt:2: library cycle ks_plantedhigh -> ks_plantedlow -> ks_plantedhigh
game/plantedlow/plantedlow.cpp:1: ks_plantedlow includes game/plantedhigh/plantedhigh.h of ks_plantedhigh
base/rtl/plantedup.cpp:1: ks_rtl includes engine/frame/frapi.h of ks_evframe
engine/gr/dx9/plantedlayer.cpp:2: the driver includes the graphics layer's engine/gr/grdevice.h
check-layers: 19 violations
TEXTS

# Words.
plant base/rtl/plantedwords.cpp '// The layout follows Pa~rt 1.12 closely.
// the frame record'"'"'s parts stay as they are
int x; // see the Pa~rt'"'"'s table
// as sec~tion 3.2 has it
// and =S=4.1
// from pie~ce 7
// the rule of pa~rt 1.12
// PA~RT 3 says so
// 12.1~45 again
class FormSpec; // a form'"'"'s two parts 3 times, at 0.375 and 16.16
double y = 1.1~25;'
plant engine/frame/CMakeLists.planted.txt '# Sub~system 3, the event and frame system.'
plant tools/plantedpiece.sh '# from pie~ce-07
# then pie~ce-7
# 3.1~12 here'
plant base/rtl/plantedspec.cpp '// as the sp~ec says'
plant base/rtl/sp~ec_notes.txt 'notes'
plant base/rtl/README.md 'Pa~rt 1.12 and the sp~ecification: notes for people.'
expect 1 check-words python3 "$here/check-words.py" "$tree" <<'TEXTS'
base/rtl/plantedwords.cpp:1: a numbered document section: "Pa~rt 1.12"
base/rtl/plantedwords.cpp:3: a document section: "the Pa~rt's"
base/rtl/plantedwords.cpp:4: a numbered document section: "sec~tion 3.2"
base/rtl/plantedwords.cpp:5: a numbered document section: "=S="
base/rtl/plantedwords.cpp:6: a numbered document piece: "pie~ce 7"
base/rtl/plantedwords.cpp:7: a numbered document section: "pa~rt 1.12"
base/rtl/plantedwords.cpp:8: a numbered document section: "PA~RT 3"
base/rtl/plantedwords.cpp:9: a bare document section number: "12.1~45"
engine/frame/CMakeLists.planted.txt:1: numbers a subsystem
tools/plantedpiece.sh:1: a numbered document piece: "pie~ce-07"
tools/plantedpiece.sh:2: a numbered document piece: "pie~ce-7"
tools/plantedpiece.sh:3: a bare document section number: "3.1~12"
base/rtl/plantedspec.cpp:1: mentions the sp~ecification: "sp~ec"
base/rtl/sp~ec_notes.txt:1: the file name refers to the design documents
check-words: 14 violations
TEXTS
case "$output" in
*plantedwords.cpp:2:* | *plantedwords.cpp:10:* | *plantedwords.cpp:11:*)
    fail "check-words reported a plain use of the words" ;;
esac

# Commit messages: in a checkout, those of every commit reachable from HEAD,
# or of the range given.
if command -v git >/dev/null 2>&1; then
    tree="$work/history"
    mkdir "$tree"
    plant base/rtl/plantedclean.cpp '// nothing to see'
    commit () {
        git -C "$tree" -c user.name=gates -c user.email=gates@example.invalid \
            commit -q --allow-empty -m "$(unmask "$1")" -m "$(unmask "$2")"
    }
    git -C "$tree" init -q
    git -C "$tree" add -A
    commit 'Frames: a frame'"'"'s parts stay whole' 'Nothing to report.'
    commit 'Text: wraps as sec~tion 3.2 says' 'And as PA~RT 3 adds.'
    commit 'Maps: per 12.1~45' 'Plain body.'
    expect 1 check-words python3 "$here/check-words.py" "$tree" <<'TEXTS'
:1: a numbered document section: "sec~tion 3.2"
:3: a numbered document section: "PA~RT 3"
:1: a bare document section number: "12.1~45"
check-words: 3 violations
TEXTS
    expect 0 check-words python3 "$here/check-words.py" --commits HEAD~2 "$tree" </dev/null
fi

# Formatting: a file laid out by hand, and a good one beside it.
if [ "$have_format" -eq 1 ]; then
    tree="$work/formatted"
    mkdir "$tree"
    cp "$root/.clang-format" "$tree/"
    plant base/rtl/plantedgood.cpp '// Formatted as the house does.
int PlantedAdd(int a, int b) {
    if (a > b)
        return a + b;
    return b - a;
}'
    plant base/rtl/plantedbad.cpp 'int PlantedSub (int a,int b){return a-b;}'
    expect 1 check-format sh "$here/check-format.sh" "$tree" <<'TEXTS'
base/rtl/plantedbad.cpp:1:
TEXTS
    case "$output" in
    *plantedgood.cpp*) fail "check-format reported the well-formatted file" ;;
    esac
fi

if [ "$failures" -ne 0 ]; then
    echo "gates_test: $failures failure(s)" >&2
    exit 1
fi
echo "gates_test: every gate holds on the tree and fails on what it forbids"
