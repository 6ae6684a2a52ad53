#!/bin/sh
# The models' material writer: the committed programs make five material
# files and the built-in program with its twelve constant names in register
# order; a program it cannot take, constants out of register order and a
# missing file are refused with their exit codes.
#
#   sh modelmtlgen_test.sh path/to/ks_modelmtlgen path/to/shader/folder
set -eu
tool=$1
shaders=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/ks-modelmtlgen-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0

fail () {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

"$tool" "$shaders" "$work/out.cpp" || fail "the committed programs exited $?"
[ "$(grep -c '^const uint8_t k[A-Za-z0-9]*\[[0-9]*\] = {$' "$work/out.cpp")" -eq 6 ] ||
    fail "not five materials and a program"
# Each file starts "AMAT", version 4, then the header chunk "GRMT".
grep -A1 '^const uint8_t kBlended0' "$work/out.cpp" | grep -q \
    '0x41, 0x4D, 0x41, 0x54, 0x04, 0x00, 0x00, 0x00, 0x47, 0x52, 0x4D, 0x54,' || fail "no AMAT head"
# The program is a bare ps 1.1 token stream.
grep -A1 '^const uint8_t kProgram' "$work/out.cpp" | grep -q '^    0x01, 0x01, 0xFF, 0xFF,' ||
    fail "the program does not start with ps_1_1"
[ "$(sed -n '/kProgramConstants\[\] = {/,/^};/p' "$work/out.cpp" | grep -c '^    "')" -eq 12 ] ||
    fail "not twelve constant names"
sed -n '/kProgramConstants\[\] = {/,/^};/p' "$work/out.cpp" | sed -n 2p | grep -q '"grConstColor"' ||
    fail "grConstColor is not first"
grep -q 'static_assert(MODEL_MTL_FILE_TRIPLE1 == 4);' "$work/out.cpp" || fail "no order check"

broken () {
    rm -rf "$work/s"
    cp -r "$shaders" "$work/s"
}

broken
printf 'ps_1_1\ntex t0\nmove r0, t0\n' > "$work/s/opaque1.ps.asm"
set +e
"$tool" "$work/s" "$work/o.cpp" 2> "$work/err"
code=$?
set -e
[ "$code" -eq 1 ] || fail "a bad program exited $code, not 1"
grep -q "opaque1.ps.asm:3: unknown instruction 'move'" "$work/err" || fail "no line of the fault: $(cat "$work/err")"

broken
printf '; @const c1 grConstColor\nps_1_1\ntex t0\nmov r0, t0\n' > "$work/s/program.ps.asm"
set +e
"$tool" "$work/s" "$work/o.cpp" 2> "$work/err"
code=$?
set -e
[ "$code" -eq 1 ] || fail "a constant out of order exited $code, not 1"
grep -q 'grConstColor is not at c0' "$work/err" || fail "no word of the constant: $(cat "$work/err")"

broken
rm "$work/s/triple1.ps.asm"
set +e
"$tool" "$work/s" "$work/o.cpp" 2> /dev/null
code=$?
set -e
[ "$code" -eq 2 ] || fail "a missing program exited $code, not 2"

[ "$failures" -eq 0 ] || exit 1
echo "modelmtlgen: all checks passed"
