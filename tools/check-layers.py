#!/usr/bin/env python3
"""Naming and layering check of the source tree.

Run from anywhere: python3 tools/check-layers.py [root]
Prints file:line: reason for every violation and exits with 1 when there is
one. A module is one folder; its tests/, fuzz/ and bench/ folders belong to it.

Names
  - A module's internal header is named *int.h. The free functions it
    declares take the I prefix (IFrameFind): what only the module uses.
  - A module's seam header is named *seam.h: the few I-prefixed functions
    and types through which the tests of other modules replace what the
    module stands on (its clocks, its system calls, its dialogs). The
    program never calls them.
  - No other header declares an I-prefixed free function: what is internal
    moves to the internal header, what other modules call drops the prefix.
  - Names the system gives its own internals stand as they are, without
    the prefix: they show in its assertion texts (arrsize, IsSlash, the id
    tables' IdMgr... functions), its driver callback table (DdiIdReference)
    and its frame modules' entry points (FrameKey..., FrameMouse...,
    FrameNonClient..., FrameOnEvent..., FrameTip...). GIVEN_NAMES lists them.
  - Classes are named C... (interfaces I..., templates T...). A class named
    CI... is internal and is declared in an internal header only.

Layers
  - base/ never includes engine/, net/ or game/; engine/ never includes
    game/ or net/; net/ (the networking layer) never includes game/.
  - Operating-system headers (POSIX: unistd.h, sys/*, pthread.h, fcntl.h,
    dirent.h, dlfcn.h, signal.h, <csignal>, semaphore.h, netinet/*...; the
    window system SDL, GL, EGL; FreeType) are included only under base/os/
    and engine/gr/dx9/, tests, fuzz targets and benchmarks of those folders
    included. Everything above calls our own functions.
    The same holds for tests, fuzz targets and benchmarks of every other
    module: they stand on the same seams as the code they test, and what
    they need of the system beyond them (files, processes, signals, thread
    ids) comes from the shared test kits in tests/support/, which may
    include any system header. Tools (tools/) are outside the rule.
  - The drawing driver (engine/gr/dx9/, its product code) meets the
    graphics layer only through the driver interface: of the layer's
    headers (engine/gr/, engine/gr/fnt/, engine/services/) it includes
    grddi.h alone. What else it needs travels in command records or comes
    back through the callback table. Its tests drive the real layer.
  - Test, fuzz and benchmark code (tests/, fuzz/, bench/ folders and
    tests/support/) includes internal headers of its own module only; seam
    headers are there to be included by it. Product code includes no seam
    header of another module.

Libraries
  - Each subsystem library (ks_subsystem in a CMakeLists.txt) is made of the
    module folders that name it in ks_module. Library A uses library B when
    A's CMake links B (ks_depends, or target_link_libraries between two
    subsystem libraries) or when a product file of A includes a header from
    a folder of B. The graph of these uses has no cycle: what two libraries
    both need lives below both, and a call that must go upwards goes through
    a hook the upper library registers. Each cycle is reported once, with
    the line that makes each of its uses.
  - KNOWN_CYCLES lists the cycles the tree still has, each as the set of its
    libraries; they may only go. A listed cycle that is gone, or that grew,
    fails as well, so that the list keeps up with the tree.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gatefiles  # noqa: E402

PLATFORM_FOLDERS = ("base/os/", "engine/gr/dx9/", "tests/support/", "tools/")

SYSTEM_HEADER = re.compile(
    r"^(unistd\.h|sys/.*|pthread\.h|fcntl\.h|dirent\.h|dlfcn\.h|signal\.h|csignal|semaphore\.h|sched\.h|"
    r"poll\.h|termios\.h|netdb\.h|netinet/.*|arpa/.*|net/.*|linux/.*|asm/.*|ucontext\.h|execinfo\.h|"
    r"link\.h|elf\.h|spawn\.h|pwd\.h|grp\.h|syslog\.h|ifaddrs\.h|mntent\.h|malloc\.h|"
    r"SDL.*|GL/.*|GLES.*|EGL/.*|KHR/.*|ft2build\.h|freetype/.*|X11/.*|wayland.*|xcb/.*|gbm\.h|"
    r"drm/.*|xf86drm\.h|libudev\.h|dbus/.*)$")

DRIVER_FOLDER = "engine/gr/dx9/"
LAYER_HEADER = re.compile(r"^engine/(gr/(fnt/)?|services/)[^/]+\.h$")
DRIVER_INTERFACE = "engine/gr/grddi.h"

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:([<"])([^>"]+)[>"]|([A-Za-z_]\w*))')

KEYWORDS = {
    "return", "if", "while", "for", "switch", "case", "else", "do", "sizeof", "alignof", "decltype",
    "static_assert", "using", "typedef", "namespace", "operator", "new", "delete", "throw", "goto",
    "void", "bool", "char", "int", "long", "short", "unsigned", "signed", "float", "double", "auto",
    "const", "volatile", "noexcept", "requires", "alignas", "__attribute__", "explicit",
}


GIVEN_NAMES = re.compile(
    r"^(arrsize|IsSlash|IdMgr(Add|Get|Remove|IsValid)|DdiIdReference|"
    r"GrCombiner(Build|Update|Repair|GetSubmodelTransforms|SaveWorld|RestoreWorld)|"
    r"Frame(Key|Mouse|NonClient|OnEvent|Tip)[A-Z]\w*)$")


def is_internal_header(path):
    return path.endswith("int.h")


def is_seam_header(path):
    return path.endswith("seam.h")


def strip_code(text):
    """The text with comments, string and character literals and
    preprocessor lines blanked out; line breaks stay where they were."""
    out = []
    i = 0
    n = len(text)
    at_line_start = True
    while i < n:
        ch = text[i]
        if at_line_start and ch in " \t":
            out.append(ch)
            i += 1
            continue
        if at_line_start and ch == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                i += 1
            continue
        at_line_start = False
        if ch == "\n":
            out.append(ch)
            at_line_start = True
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
        elif ch == 'R' and text.startswith('R"', i):
            # A raw string literal: R"delim( ... )delim".
            open_paren = text.find("(", i + 2)
            delim = text[i + 2:open_paren]
            end = text.find(")" + delim + '"', open_paren)
            end = n if end < 0 else end + len(delim) + 2
            out.append('""' + "\n" * text.count("\n", i, end))
            i = end
        elif ch in "\"'":
            quote = ch
            j = i + 1
            while j < n and text[j] != quote and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(quote + quote)
            i = j + 1
        else:
            out.append(ch)
            i += 1
    return "".join(out)


def strip_template_head(statement):
    """The statement without a leading template<...> and [[attributes]]."""
    text = statement.lstrip()
    while True:
        if text.startswith("template"):
            start = text.find("<")
            if start < 0:
                return text
            depth = 0
            for index in range(start, len(text)):
                if text[index] == "<":
                    depth += 1
                elif text[index] == ">":
                    depth -= 1
                    if depth == 0:
                        text = text[index + 1:].lstrip()
                        break
            else:
                return text
        elif text.startswith("[["):
            end = text.find("]]")
            if end < 0:
                return text
            text = text[end + 2:].lstrip()
        else:
            return text


FUNCTION_NAME = re.compile(r"\b([A-Za-z_]\w*)\s*\(")
CLASS_HEAD = re.compile(r"^(class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)")


def namespace_statements(code):
    """(line, text, ender) of every statement at namespace scope; ender is
    ';' or '{'. Bodies of classes, enums and functions are skipped."""
    stack = []
    statement = []
    start_line = None
    line = 1
    for ch in code:
        at_namespace_scope = all(kind == "namespace" for kind in stack)
        if ch in ";{}":
            text = "".join(statement)
            if ch == "{":
                is_namespace = re.search(r'\bnamespace\b|\bextern\s*""\s*$', text) is not None
                if at_namespace_scope and text.strip():
                    yield start_line, text, ch
                stack.append("namespace" if is_namespace and at_namespace_scope else "other")
            elif ch == "}":
                if stack:
                    stack.pop()
            elif at_namespace_scope and text.strip():
                yield start_line, text, ch
            statement = []
            start_line = None
        else:
            if at_namespace_scope:
                if start_line is None and not ch.isspace():
                    start_line = line
                statement.append(ch)
        if ch == "\n":
            line += 1


def declared_function(statement):
    """The name of the free function a namespace-scope statement declares or
    defines, or None."""
    text = strip_template_head(statement)
    if re.match(r"(using|typedef|static_assert|namespace|class|struct|enum|union|friend|extern\s*\"\")\b",
                text):
        return None
    match = FUNCTION_NAME.search(text)
    if not match:
        return None
    prefix = text[:match.start()].strip()
    name = match.group(1)
    if re.match(r"\(\s*[&*]", text[match.end() - 1:]):
        return None  # a pointer or reference declarator: uint8_t (&table)[4]
    if not prefix or name in KEYWORDS or "=" in prefix or "(" in prefix or prefix.endswith("operator"):
        return None
    if prefix.endswith(("::", "::~")):
        return None  # a member defined outside its class
    return name


def declared_class(statement):
    """(keyword, name) of a class or struct a namespace-scope statement
    declares or defines, or None."""
    text = strip_template_head(statement)
    match = CLASS_HEAD.match(text)
    return (match.group(1), match.group(2)) if match else None


def check_names(path, code, report):
    internal = is_internal_header(path)
    seam = is_seam_header(path)
    for line, statement, _ in namespace_statements(code):
        name = declared_function(statement)
        if name:
            prefixed = re.match(r"I[A-Z]", name) is not None
            if (internal or seam) and not prefixed and not GIVEN_NAMES.match(name):
                kind = "an internal" if internal else "a seam"
                report.add(path, line, f"function {name} of {kind} header lacks the I prefix")
            elif not (internal or seam) and prefixed:
                report.add(path, line, f"I-prefixed function {name} outside an internal (*int.h) header")
        declared = declared_class(statement)
        if declared and declared[0] == "class":
            cls = declared[1]
            if not re.match(r"[CIT][A-Z]", cls):
                report.add(path, line, f"class {cls} is not named C... (interfaces I..., templates T...)")
            elif re.match(r"CI[A-Z]", cls) and not internal:
                report.add(path, line, f"internal class {cls} outside an internal (*int.h) header")


def check_includes(path, text, files, report):
    module = gatefiles.module_of(path)
    test_code = gatefiles.is_test_code(path) or path.startswith("tests/support/")
    for number, line in enumerate(text.split("\n"), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        quote, header, macro = match.groups()
        if macro:
            if macro.startswith("FT_") and not path.startswith(PLATFORM_FOLDERS):
                report.add(path, number, f"FreeType header {macro} outside base/os and the driver")
            continue
        if path.startswith("base/") and header.startswith(("engine/", "net/", "game/")):
            report.add(path, number, f"base includes the higher layer's {header}")
        elif path.startswith("engine/") and header.startswith(("game/", "net/")):
            report.add(path, number, f"engine includes the higher layer's {header}")
        elif path.startswith("net/") and header.startswith("game/"):
            report.add(path, number, f"net includes the higher layer's {header}")
        # The tree's own net/ folder shares its name with the system's <net/...>.
        own = quote == '"' and header in files
        if SYSTEM_HEADER.match(header) and not own and not path.startswith(PLATFORM_FOLDERS):
            report.add(path, number, f"operating-system header <{header}> outside base/os and the driver "
                                     "(tests: use tests/support)")
        if quote != '"' or header not in files:
            continue
        if (path.startswith(DRIVER_FOLDER) and not test_code and LAYER_HEADER.match(header)
                and header != DRIVER_INTERFACE):
            report.add(path, number, f"the driver includes the graphics layer's {header}: "
                                     "only grddi.h, the driver interface")
        other_module = gatefiles.module_of(header) != module
        if test_code and other_module and is_internal_header(header):
            report.add(path, number, f"test code includes {header}, another module's internal header")
        if not test_code and other_module and is_seam_header(header):
            report.add(path, number, f"product code includes {header}, another module's test seam")


# Cycles the tree has yet to break, each as the set of libraries in it.
KNOWN_CYCLES = []

CMAKE_CALL = re.compile(r"\b(ks_subsystem|ks_depends|ks_module|target_link_libraries)\s*\(([^)]*)\)")
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class LibraryGraph:
    """The subsystem libraries, the folders that make each, and the uses
    between libraries with the place that makes each use."""

    def __init__(self):
        self.libraries = set()
        self.folders = {}  # module folder -> library
        self.uses = {}     # library -> {library: (file, line, how)}

    def add_use(self, user, used, path, line, how):
        if user != used:
            self.uses.setdefault(user, {}).setdefault(used, (path, line, how))

    def read_cmake(self, root, files):
        links = []
        for path in files:
            if os.path.basename(path) != "CMakeLists.txt":
                continue
            text = re.sub(r"#[^\n]*", "", gatefiles.read_text(root, path))
            folder = os.path.dirname(path)
            for match in CMAKE_CALL.finditer(text):
                call, words = match.group(1), match.group(2).split()
                if not words:
                    continue
                line = text.count("\n", 0, match.start()) + 1
                if call == "ks_subsystem":
                    self.libraries.add("ks_" + words[0])
                elif call == "ks_module":
                    self.folders[folder] = "ks_" + words[0]
                elif call == "ks_depends":
                    links += [("ks_" + words[0], used, path, line) for used in words[1:]]
                else:
                    links += [(words[0], used, path, line) for used in words[1:]]
        for user, used, path, line in links:
            if user in self.libraries and used in self.libraries:
                self.add_use(user, used, path, line, f"{user} links {used}")

    def read_includes(self, root, files, known):
        for path in files:
            if not gatefiles.is_source_file(path) or gatefiles.is_test_code(path):
                continue
            user = self.folders.get(os.path.dirname(path))
            if not user:
                continue
            for number, line in enumerate(gatefiles.read_text(root, path).split("\n"), 1):
                match = QUOTED_INCLUDE.match(line)
                if not match or match.group(1) not in known:
                    continue
                used = self.folders.get(os.path.dirname(match.group(1)))
                if used:
                    self.add_use(user, used, path, number, f"{user} includes {match.group(1)} of {used}")

    def cycles(self):
        """The strongly connected sets of more than one library (Tarjan)."""
        index = {}
        low = {}
        stack = []
        on_stack = set()
        found = []

        def visit(library):
            index[library] = low[library] = len(index)
            stack.append(library)
            on_stack.add(library)
            for used in sorted(self.uses.get(library, {})):
                if used not in index:
                    visit(used)
                    low[library] = min(low[library], low[used])
                elif used in on_stack:
                    low[library] = min(low[library], index[used])
            if low[library] == index[library]:
                members = set()
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    members.add(member)
                    if member == library:
                        break
                if len(members) > 1:
                    found.append(members)

        for library in sorted(self.libraries):
            if library not in index:
                visit(library)
        return found

    def cycle_path(self, members):
        """One closed walk through the cycle's libraries, as the uses that
        make it: from the first library round to it again."""
        start = min(members)
        # Breadth first from each use of start back to start, within the set.
        for first in sorted(self.uses.get(start, {})):
            if first not in members:
                continue
            previous = {first: start}
            queue = [first]
            while queue:
                library = queue.pop(0)
                if library == start:
                    break
                for used in sorted(self.uses.get(library, {})):
                    if used in members and used not in previous:
                        previous[used] = library
                        queue.append(used)
            if start in previous:
                walk = [start]
                library = previous[start]
                while library != start:
                    walk.append(library)
                    library = previous[library]
                walk.append(start)
                walk.reverse()
                return list(zip(walk, walk[1:]))
        return []


def check_libraries(root, files, known, report):
    graph = LibraryGraph()
    graph.read_cmake(root, files)
    graph.read_includes(root, files, known)
    found = graph.cycles()
    for members in found:
        if members in KNOWN_CYCLES:
            continue
        steps = graph.cycle_path(members)
        names = " -> ".join([steps[0][0]] + [used for _, used in steps])
        uses = [graph.uses[user][used] for user, used in steps]
        report.add(uses[0][0], uses[0][1], f"library cycle {names} ({len(members)} libraries); its uses: " +
                   "; ".join(f"{path}:{line}: {how}" for path, line, how in uses))
    for members in KNOWN_CYCLES:
        if members not in found:
            report.add("tools/check-layers.py", 1,
                       f"the known library cycle of {', '.join(sorted(members))} is gone or changed: "
                       "take it off KNOWN_CYCLES")


def main():
    root = gatefiles.root_from_arguments(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    files = gatefiles.list_files(root)
    known = set(files)
    report = gatefiles.Report("check-layers")
    check_libraries(root, files, known, report)
    for path in files:
        if not gatefiles.is_source_file(path) or path.startswith("tools/"):
            continue
        text = gatefiles.read_text(root, path)
        check_includes(path, text, known, report)
        product_header = path.endswith(".h") and path.startswith(("base/", "engine/", "net/", "game/"))
        if product_header and not gatefiles.is_test_code(path):
            check_names(path, strip_code(text), report)
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
