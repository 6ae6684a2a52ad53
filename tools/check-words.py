#!/usr/bin/env python3
"""Words check: the tree speaks as this system's own developer would.

Run from anywhere: python3 tools/check-words.py [root]
Prints file:line: reason for every violation and exits with 1 when there is
one.

Code, comments, tests, build files, scripts and file names never refer to a
design document outside the tree: no numbered document sections ("Part 1.2",
"Parts 3 to 5", "the Part's example"), no document pieces by number
("piece-07"), no "spec" or "specification" as a word, and no numbering of the
subsystems ("Subsystem 3"): a subsystem is named by what it does. Markdown
files are notes for people and are exempt, and so are this check and its
test, which must spell the words they look for.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gatefiles  # noqa: E402

EXEMPT = {"tools/check-words.py", "tools/tests/gates_test.sh"}

# (pattern, reason). Capitalised forms only where the lower-case word is
# ordinary English ("the frame record's parts").
RULES = [
    (re.compile(r"\bParts? +\d+(\.\d+)*"), "a numbered document section"),
    (re.compile(r"\b(?:[Tt]he|[Aa]|[Tt]his|[Tt]hat|[Ee]ach|[Ee]very|[Oo]f|[Ii]n|[Bb]y|[Pp]er|[Ss]ee) "
                r"Parts?(?:'s?)?\b"), "a document section"),
    (re.compile(r"\bpieces?[-_ ]?\d{2}\b", re.IGNORECASE), "a numbered document piece"),
    (re.compile(r"(?<![A-Za-z0-9_])[Ss]pec(?:s|ification|ifications)?(?![A-Za-z0-9])"),
     "mentions the specification"),
    (re.compile(r"(?<![A-Za-z0-9])SPEC(?:IFICATION)?S?(?![A-Za-z0-9])"), "mentions the specification"),
    (re.compile(r"\b[Ss]ubsystems? +\d+"), "numbers a subsystem; name it by what it does"),
    (re.compile(r"overview\.md|/shared/spec"), "points at the design documents"),
]

NAME_RULE = re.compile(r"(^|[^a-z])(spec|specification|piece-?\d+|part-?\d+)([^a-z]|$)", re.IGNORECASE)


def is_text(root, path):
    with open(os.path.join(root, path), "rb") as file:
        return b"\0" not in file.read(4096)


def main():
    root = gatefiles.root_from_arguments(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    report = gatefiles.Report("check-words")
    for path in gatefiles.list_files(root):
        if path.endswith(".md") or path in EXEMPT:
            continue
        if any(NAME_RULE.search(part) for part in path.split("/")):
            report.add(path, 1, "the file name refers to the design documents")
        # Fuzz corpora are data, not words.
        if "/corpus/" in path or not is_text(root, path):
            continue
        for number, line in enumerate(gatefiles.read_text(root, path).split("\n"), 1):
            for pattern, reason in RULES:
                match = pattern.search(line)
                if match:
                    report.add(path, number, f'{reason}: "{match.group(0)}"')
                    break
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
