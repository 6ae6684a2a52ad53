"""The files the tree's gates look at, and what the gates share.

A gate runs over the working tree of a checkout (tracked files and new ones
not yet added, as git sees them) or, outside a checkout, over every file
below the root except build trees. Folders given on the command line
replace the root, so a gate can check a copy of the tree.
"""

import os
import re
import subprocess
import sys

SKIPPED_FOLDERS = {".git", ".cache", "out"}


def list_files(root):
    """Paths relative to root, '/'-separated, sorted."""
    if os.path.exists(os.path.join(root, ".git")):
        result = subprocess.run(
            ["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            capture_output=True, check=True)
        names = [name for name in result.stdout.decode("utf-8").split("\0") if name]
        return sorted(name for name in names if os.path.isfile(os.path.join(root, name)))
    found = []
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        subfolders[:] = [name for name in subfolders
                         if name not in SKIPPED_FOLDERS and not (relative == "." and name == "build")]
        for name in files:
            path = os.path.normpath(os.path.join(relative, name)).replace(os.sep, "/")
            found.append(path)
    return sorted(found)


def root_from_arguments(default):
    return sys.argv[1] if len(sys.argv) > 1 else default


def read_text(root, path):
    with open(os.path.join(root, path), "rb") as file:
        return file.read().decode("utf-8", errors="replace")


def is_source_file(path):
    return path.endswith((".h", ".hpp", ".cpp", ".cc", ".c", ".inc"))


_TEST_FOLDER = re.compile(r"(^|/)(tests|fuzz|bench)/")


def is_test_code(path):
    """Test, fuzz and benchmark code, the shared test kits included."""
    return bool(_TEST_FOLDER.search(path))


def module_of(path):
    """The module a file belongs to: the folder that holds it, less any
    tests/, fuzz/ or bench/ folder (and what lies below it)."""
    parts = path.split("/")[:-1]
    for index, part in enumerate(parts):
        if part in ("tests", "fuzz", "bench"):
            return "/".join(parts[:index])
    return "/".join(parts)


class Report:
    """Collects violations and prints them as file:line: reason."""

    def __init__(self, gate):
        self.gate = gate
        self.count = 0

    def add(self, path, line, reason):
        self.count += 1
        print(f"{path}:{line}: {reason}")

    def finish(self):
        if self.count:
            print(f"{self.gate}: {self.count} violation{'s' if self.count != 1 else ''}", file=sys.stderr)
            return 1
        return 0
