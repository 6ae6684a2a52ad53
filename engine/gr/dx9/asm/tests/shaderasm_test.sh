#!/bin/sh
# The shader assembler tool: text to a C++ array and to raw bytes, raw bytes
# back to text that assembles to the same bytes, and refusals with their
# exit codes.
#
#   sh shaderasm_test.sh path/to/ks_shaderasm
set -eu
tool=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/ks-shaderasm-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0

fail () {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

printf 'ps_1_1\ntex t0\nmul r0, t0, v0 // modulate\n' > "$work/a.asm"

"$tool" --cpp=s_modulate -o "$work/a.h" "$work/a.asm" || fail "--cpp exited $?"
grep -q 'static const uint32_t s_modulate\[8\] = {' "$work/a.h" || fail "no array declaration"
grep -q '0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000005, 0x800F0000, 0xB0E40000,' "$work/a.h" \
    || fail "wrong tokens in the array"

"$tool" --binary -o "$work/a.bin" "$work/a.asm" || fail "--binary exited $?"
# Little-endian bytes: the version token 0xFFFF0101 first.
[ "$(od -An -tx1 -N4 "$work/a.bin" | tr -d ' ')" = "0101ffff" ] || fail "not little-endian"
[ "$(wc -c < "$work/a.bin")" -eq 32 ] || fail "wrong size"

"$tool" --disassemble -o "$work/b.asm" "$work/a.bin" || fail "--disassemble exited $?"
"$tool" --binary -o "$work/b.bin" "$work/b.asm" || fail "reassembly exited $?"
cmp -s "$work/a.bin" "$work/b.bin" || fail "the round trip changed the tokens"

printf 'vs_1_1\nmov r0, v0\nmove r0, v0\n' > "$work/bad.asm"
set +e
"$tool" "$work/bad.asm" > /dev/null 2> "$work/err"
code=$?
set -e
[ "$code" -eq 1 ] || fail "bad text exited $code, not 1"
grep -q "bad.asm:3: unknown instruction 'move'" "$work/err" || fail "no line-numbered error: $(cat "$work/err")"

head -c 28 "$work/a.bin" > "$work/cut.bin"
set +e
"$tool" --disassemble "$work/cut.bin" > /dev/null 2> "$work/err"
code=$?
"$tool" --bogus "$work/a.asm" > /dev/null 2>&1
usage=$?
set -e
[ "$code" -eq 1 ] || fail "a stream without its end exited $code, not 1"
grep -q "without the end token" "$work/err" || fail "no reason for the refusal: $(cat "$work/err")"
[ "$usage" -eq 2 ] || fail "a bad option exited $usage, not 2"

[ "$failures" -eq 0 ] || exit 1
echo "shaderasm: all checks passed"
