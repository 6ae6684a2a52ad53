#!/bin/sh
# Formatting check: every tracked C++ file as the repository's .clang-format
# lays it out. Prints each place that differs (file:line:column: reason) and
# exits non-zero when there is one.
#
#   sh tools/check-format.sh [root]
#
# CLANG_FORMAT names the binary (default: clang-format-14, else clang-format);
# the layout depends on its version, so the check names the one it ran.
set -eu
root=${1:-"$(dirname "$0")/.."}
cd "$root"

format=${CLANG_FORMAT:-}
if [ -z "$format" ]; then
    for candidate in clang-format-14 clang-format; do
        if command -v "$candidate" >/dev/null 2>&1; then
            format=$candidate
            break
        fi
    done
fi
if [ -z "$format" ]; then
    echo "check-format: no clang-format found (apt-get install clang-format)" >&2
    exit 2
fi
if [ ! -f .clang-format ]; then
    echo "check-format: no .clang-format in $(pwd)" >&2
    exit 2
fi

if [ -e .git ]; then
    list() { git ls-files -z --cached --others --exclude-standard -- '*.h' '*.hpp' '*.cpp' '*.cc' '*.inc'; }
else
    list() { find . -path ./build -prune -o -path ./.git -prune -o -type f \
        \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inc' \) -print0; }
fi

# clang-format reports each difference as "file:line:col: error: code should
# be clang-formatted"; one run per 50 files keeps the command lines short,
# and one run per processor at a time keeps the check short.
jobs=$(nproc 2>/dev/null || echo 1)
if list | xargs -0 -r -n 50 -P "$jobs" "$format" --style=file --dry-run --Werror 2>&1 \
        | grep -E '^[^ ].*:[0-9]+:[0-9]+: (error|warning):' ; then
    echo "check-format: files differ from the layout of .clang-format ($("$format" --version))" >&2
    exit 1
fi
exit 0
