#!/usr/bin/env python3
"""Words check: the tree speaks as this system's own developer would.

Run from anywhere: python3 tools/check-words.py [--commits <range>] [root]
Prints file:line: reason for every violation (commit <hash>:line: reason for
a commit message) and exits with 1 when there is one.

Code, comments, tests, build files, scripts, file names and commit messages
never refer to a design document outside the tree: no numbered document
sections (the document's word for a section followed by its number, in any
case, or after an article; the word for a section of a text with a number;
a section sign; a bare number of one or two digits, a dot and three
digits), no document pieces by number, no name of the design document as a
word, and no numbering of the subsystems: a subsystem is named by what it
does. Plain words stay plain: a frame's parts, FormSpec. Markdown files are
notes for people and are exempt, and so is this check, whose patterns must
spell what they look for; its test plants the words masked.

In a git checkout the messages of the commits are read too: those of the
given range (anything git log takes, such as "main..HEAD"), else every
commit reachable from HEAD, which suits a fresh clone of the history.
"""

import fnmatch
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gatefiles  # noqa: E402

EXEMPT = {"tools/check-words.py"}

# (pattern, reason). Capitalised forms only where the lower-case word is
# ordinary English ("the frame record's parts"); a lower-case "part" is a
# section only with a dotted number ("part 2 of the handshake" is English).
RULES = [
    (re.compile(r"\bParts? +\d+(\.\d+)*|\bparts? +\d+\.\d+|\bPARTS? *\d+(\.\d+)*"),
     "a numbered document section"),
    (re.compile(r"\b[Ss]ections? +\d+(\.\d+)*|\bSECTIONS? *\d+|\u00a7"), "a numbered document section"),
    (re.compile(r"\b(?:[Tt]he|[Aa]|[Tt]his|[Tt]hat|[Ee]ach|[Ee]very|[Oo]f|[Ii]n|[Bb]y|[Pp]er|[Ss]ee) "
                r"Parts?(?:'s?)?\b"), "a document section"),
    (re.compile(r"\bpieces?[-_ ]?\d+\b", re.IGNORECASE), "a numbered document piece"),
    (re.compile(r"(?<![A-Za-z0-9_])[Ss]pec(?:s|ification|ifications)?(?![A-Za-z0-9])"),
     "mentions the specification"),
    (re.compile(r"(?<![A-Za-z0-9])SPEC(?:IFICATION)?S?(?![A-Za-z0-9])"), "mentions the specification"),
    (re.compile(r"\b[Ss]ubsystems? +\d+"), "numbers a subsystem; name it by what it does"),
    (re.compile(r"overview\.md|/shared/[s]pec"), "points at the design documents"),
]

# A section's number standing alone: a subsystem of one or two digits, a dot
# and a section of three. Fractions of that shape are rare in
# prose and have better spellings (9/8, 0.375, with their unit); numbers in
# code are left alone, so only comments, scripts and messages are read.
BARE_NUMBER = re.compile(r"(?<![\w.])[1-9]\d?\.\d{3}(?![\w.])")
BARE_REASON = "a bare document section number"
C_COMMENT = re.compile(r"//|/\*|^\s*\*")


def prose_of(path, line):
    """The part of a line that is prose: a C++ file's comment, else all of it."""
    if gatefiles.is_source_file(path):
        match = C_COMMENT.search(line)
        return line[match.start():] if match else ""
    return line


def line_violation(text, prose):
    for pattern, reason in RULES:
        match = pattern.search(text)
        if match:
            return f'{reason}: "{match.group(0)}"'
    match = BARE_NUMBER.search(prose)
    if match:
        return f'{BARE_REASON}: "{match.group(0)}"'
    return None


NAME_RULE = re.compile(r"(^|[^a-z])([s]pec|[s]pecification|[p]iece-?\d+|[p]art-?\d+)([^a-z]|$)", re.IGNORECASE)


def binary_patterns(root):
    """The patterns .gitattributes marks binary: their files hold no words."""
    patterns = []
    try:
        with open(os.path.join(root, ".gitattributes"), encoding="utf-8") as file:
            for line in file:
                fields = line.split()
                if len(fields) >= 2 and not fields[0].startswith("#") and "binary" in fields[1:]:
                    patterns.append(fields[0])
    except FileNotFoundError:
        pass
    return patterns


def is_text(root, path, binary):
    if any(fnmatch.fnmatch(os.path.basename(path), pattern) for pattern in binary):
        return False
    with open(os.path.join(root, path), "rb") as file:
        return b"\0" not in file.read(4096)


def check_commits(root, commits, report):
    """The messages of the commits: of the range given, else of all of HEAD's."""
    result = subprocess.run(
        ["git", "-C", root, "log", "--format=%x1e%h%n%B", commits or "HEAD", "--"],
        capture_output=True)
    if result.returncode != 0:
        # A fresh repository without commits has nothing to read; a range
        # that does not resolve is a mistake of the caller.
        if commits:
            report.add("commits", 0, f"git log cannot read {commits}: {result.stderr.decode().strip()}")
        return
    for record in result.stdout.decode("utf-8", errors="replace").split("\x1e")[1:]:
        commit, _, message = record.partition("\n")
        for number, line in enumerate(message.rstrip("\n").split("\n"), 1):
            reason = line_violation(line, line)
            if reason:
                report.add(f"commit {commit}", number, reason)


def main():
    arguments = sys.argv[1:]
    commits = None
    if len(arguments) >= 2 and arguments[0] == "--commits":
        commits = arguments[1]
        arguments = arguments[2:]
    default_root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    root = arguments[0] if arguments else default_root
    report = gatefiles.Report("check-words")
    binary = binary_patterns(root)
    for path in gatefiles.list_files(root):
        if path.endswith(".md") or path in EXEMPT:
            continue
        if any(NAME_RULE.search(part) for part in path.split("/")):
            report.add(path, 1, "the file name refers to the design documents")
        # Fuzz corpora are data, not words.
        if "/corpus/" in path or not is_text(root, path, binary):
            continue
        for number, line in enumerate(gatefiles.read_text(root, path).split("\n"), 1):
            reason = line_violation(line, prose_of(path, line))
            if reason:
                report.add(path, number, reason)
    if os.path.exists(os.path.join(root, ".git")):
        check_commits(root, commits, report)
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
