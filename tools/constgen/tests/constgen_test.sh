#!/bin/sh
# The constant tables' generator: the committed tables are what the sources
# make, a second run writes the same bytes, and a source that breaks a rule
# of the tables is refused with the place at fault.
#
#   sh constgen_test.sh path/to/repository
set -eu
root=$1
tool=$root/tools/constgen/constgen.py
work=$(mktemp -d "${TMPDIR:-/tmp}/ks-constgen-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0

fail () {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

python3 "$tool" --root "$root" --check || fail "the committed tables are not what the sources make"
mkdir "$work/out1" "$work/out2"
python3 "$tool" --root "$root" --out "$work/out1" || fail "the first run exited $?"
python3 "$tool" --root "$root" --out "$work/out2" || fail "the second run exited $?"
diff -r "$work/out1" "$work/out2" > /dev/null || fail "two runs wrote different tables"

# A copy of the sources with one fault at a time: the sed program that
# plants it, in the named source, and a piece of the message expected.
refuses () {
    source=$1 program=$2 message=$3
    rm -rf "$work/r"
    mkdir -p "$work/r/data/const" "$work/r/data/text" "$work/r/game/const"
    cp "$root"/data/const/*.txt "$work/r/data/const/"
    cp "$root/data/text/english.txt" "$work/r/data/text/"
    sed -i "$program" "$work/r/$source"
    set +e
    python3 "$tool" --root "$work/r" 2> "$work/err"
    code=$?
    set -e
    [ "$code" -eq 1 ] || fail "$source ($program) exited $code, not 1"
    grep -q -- "$message" "$work/err" || fail "$source ($program): no '$message' in: $(cat "$work/err")"
}

refuses data/const/skill.txt 's/^1 \( *\)1 /3433\11 /' "index 3433 is not below the count 3433"
refuses data/const/skill.txt 's/^2 \( *\)1 /1 \11 /' "index 1 is given twice"
refuses data/const/skill.txt 's/^2900\(.*\) 10 \( *\)-/2900\1 11\2-/' "does not name skill"
refuses data/const/skill.txt 's/^1 \(.*\)1,2077/1 \11,2078/' "is no effect"
refuses data/const/skill.txt 's/^1 \(.*\)1,2077/1 \150,2077/' "effect 50 is not given"
refuses data/const/skill.txt 's/^1 \( *\)1\( *\)1\( *\)17 /1 \11\21\325 /' "attribute 25 is not of profession 1"
refuses data/const/skill.txt 's/99000/99499/' "has no line in data/text/english.txt"
refuses data/const/skill.txt 's/99000/12345/' "outside the tables' block of texts"
refuses data/const/skill.txt '/^43 /d' "no row holds a recharge that never ends"
refuses data/const/skill.txt 's/^1 \(.*\)0.75/1 \10.1/' "not exact as a 32-bit float"
refuses data/const/map.txt 's/^870 \( *\)0\( *\)9/870 \10\20/' "maps of no world"
refuses data/const/map.txt 's/^796 \( *\)3\( *\)4\( *\)14\( *\)1 /796 \13\24\314\42 /' "map 796's regionType must be 1"
refuses data/const/map.txt '/^4 /d' "no row holds a map of region type 2"
refuses data/const/world.txt 's/^2 \( *\)2\( *\)12/2 \12\213/' "world 2's tiles"
refuses data/const/vocabulary.txt 's/^ticket \( *\)0/ticket \132/' "ticket has 32 entries"
refuses data/const/store.txt 's/^36 \( *\)1 /36 \10 /' "36 entries of category 0 and 64 of 1"
refuses data/const/credits.txt 's/^125 \( *\)3 /125 \14 /' "41, 85 and 83 lines"
refuses data/const/effect.txt 's/^2076 \(.*\)0x7927FF/2076 \10/' "5 effects with an alternative model, not 6"
refuses data/const/feat.txt 's/^2 \(.*\)100$/2 \120/' "value3 must be 10, 50 or 100"
refuses data/const/attrib.txt 's/^attribute/attribute colour/' "no column 'colour'"
refuses data/const/colorset.txt 's/^hair   0     2           7 /hair   0     2           8 /' "hair sets hold 244 colours, not 243"
refuses data/const/colorset.txt 's/^hair   0     2           7      /hair   0     2           6      /;s/^hair   0     3           5 /hair   0     3           6 /' \
    "not laid out as the character screens read them"
refuses data/const/colorset.txt 's/^skin   3     1           1 /skin   3     1           2 /' "skin sets hold 162 colours, not 161"
refuses data/const/colorset.txt 's/^skin   3     1 /skin   0     1 /' "race 0 profession 1 is given twice"
refuses data/const/dye.txt '/^dye       13 /d' "dye 13 is not given"
refuses data/const/dye.txt 's/^dye       13 /dye       14 /' "dye 14 is not 1-13"
refuses data/const/dye.txt 's/99420/99499/' "nameText 99499 has no line"
refuses data/const/dye.txt 's/^material  49 /material  50 /' "material 50 is not below 50"
refuses data/const/pvpitem.txt 's/^4      0x1A204  99436     12        2       11 /4      0x1A204  99436     12        2       12 /' \
    "value4 1-11"
refuses data/const/pvpunlock.txt 's/,0x24B80064,0x25280001$/,0x24B80064/' "3 or 5 default words"
refuses data/const/pvpunlock.txt 's/1001 /1000 /' "unlock id 1000 is given twice"
refuses data/const/book.txt 's/ 7          8$/ 7          65/' "are not a range"
refuses data/const/formula.txt 's|^2 \(.*\)6/4/1.0/1.0|2 \16/4/1.0/1.0,7/1/1.0/1.0|' "1-4 ingredients"
refuses data/const/starter.txt 's/^1        0     1 /6        0     1 /' "no starter entry for chapter 6"
refuses data/const/starter.txt 's/^1        0     2 /1        0     1 /' "is given twice"
refuses data/const/key.txt 's/^command  150    98714 /command  150    98560 /' "the group 150-157 shares one text"
refuses data/const/key.txt 's/^name     33     98500 /name     33     98501 /' "the group 32-43 shares one text"
refuses data/const/key.txt 's/^name     65     100298 /name     65     98503 /' "only a key that types a character"
refuses data/const/key.txt 's/^bind     87     128 /bind     87     298 /' "298 is neither a key nor a key command"
refuses data/const/key.txt '/^command  297 /d' "key command 297 has no texts"
refuses data/const/vocabulary.txt 's/^chapterName \( *\)5 /chapterName \16 /' "chapterName has 6 entries"

[ "$failures" -eq 0 ] || exit 1
echo "constgen: all checks passed"
