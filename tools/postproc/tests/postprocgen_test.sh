#!/bin/sh
# The pass material writer: the committed programs make one material file
# per pass, and a program it cannot take, a malformed constant binding or a
# missing file are refused with their exit codes and the place at fault.
#
#   sh postprocgen_test.sh path/to/ks_postprocgen path/to/shader/folder
set -eu
tool=$1
shaders=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/ks-postprocgen-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0

fail () {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

"$tool" "$shaders" "$work/out.cpp" || fail "the committed programs exited $?"
[ "$(grep -c '^const uint8_t k[A-Za-z]*\[[0-9]*\] = {$' "$work/out.cpp")" -eq 10 ] || fail "not ten materials"
# Each file starts "AMAT", version 4, then the header chunk "GRMT".
grep -A1 '^const uint8_t kCopy' "$work/out.cpp" | grep -q \
    '0x41, 0x4D, 0x41, 0x54, 0x04, 0x00, 0x00, 0x00, 0x47, 0x52, 0x4D, 0x54,' || fail "no AMAT head"
grep -q 'static_assert(IPOSTPROC_MAT_ZOOM == 9);' "$work/out.cpp" || fail "no order check"

# A copy of the programs with one fault at a time.
broken () {
    rm -rf "$work/s"
    cp -r "$shaders" "$work/s"
}

broken
printf 'ps_1_1\ntex t0\nmove r0, t0\n' > "$work/s/copy.ps.asm"
set +e
"$tool" "$work/s" "$work/o.cpp" 2> "$work/err"
code=$?
set -e
[ "$code" -eq 1 ] || fail "a bad program exited $code, not 1"
grep -q "copy.ps.asm:3: unknown instruction 'move'" "$work/err" || fail "no line of the fault: $(cat "$work/err")"

broken
printf '; @const 4 BloomAmount\nps_1_1\ntex t0\nmov r0, t0\n' > "$work/s/bloom.ps.asm"
set +e
"$tool" "$work/s" "$work/o.cpp" 2> "$work/err"
code=$?
set -e
[ "$code" -eq 1 ] || fail "a malformed binding exited $code, not 1"
grep -q 'bloom.ps.asm:1: expected' "$work/err" || fail "no line of the binding: $(cat "$work/err")"

broken
rm "$work/s/zoom.vs.asm"
set +e
"$tool" "$work/s" "$work/o.cpp" 2> /dev/null
code=$?
"$tool" "$shaders" > /dev/null 2>&1
usage=$?
set -e
[ "$code" -eq 2 ] || fail "a missing program exited $code, not 2"
[ "$usage" -eq 2 ] || fail "a missing argument exited $usage, not 2"

[ "$failures" -eq 0 ] || exit 1
echo "postprocgen: all checks passed"
