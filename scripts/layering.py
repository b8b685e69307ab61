#!/usr/bin/env python3
"""Holds every include of src/ to the library graph that the CMake targets declare.

A library is a folder of src/ whose CMakeLists.txt calls `cv_library(<name> USES <library>...)`;
a folder below it belongs to it unless it declares a library of its own. A file may include the
headers of its own library and of those that the library uses, and the generated ones. A library
may use only those of its own layer or before it in CV_LIBRARIES, the layers of the top-level
CMakeLists.txt (where a sub-folder listed there, such as evm/world, is a layer of its own), and the
targets may not use one another in a circle.

The includes are read as the preprocessor reads them, whatever their spelling, and each must name
its header by its path below src/.
"""

import re
import sys
from pathlib import Path

DECLARATION = re.compile(r"^\s*cv_library\(\s*([\w-]+)([^)]*)\)", re.M)
KEYWORDS = {"USES", "PUBLIC", "PRIVATE"}
# A comment of CMake, line or bracket, and the quoted and bracket arguments, in which a `#` starts
# none.
CMAKE_LEXEME = re.compile(r'#\[(=*)\[.*?\]\1\]|#[^\n]*|"(?:[^"\\]|\\.)*"|\[(=*)\[.*?\]\2\]', re.S)
# What the preprocessor reads as one piece where a comment could start or a `%:` could stand: a
# comment, a raw or plain literal (which ends at its line if it isn't closed), an identifier (so
# that `u8` or `R` inside one starts no literal) and a number (whose digit separators start none).
LEXEME = re.compile(r"""
    (?P<comment>//[^\n]*|/\*.*?(?:\*/|\Z))
  | (?P<raw>(?:u8|[uUL])?R"(?P<delimiter>[^()\\\s"]{0,16})\(.*?(?:\)(?P=delimiter)"|\Z))
  | (?:u8|[uUL])?(?:"(?:[^"\\\n]|\\.)*"?|'(?:[^'\\\n]|\\.)*'?)
  | [A-Za-z_]\w*
  | \.?[0-9](?:[eEpP][+-]|'\w|[.\w])*
  | (?P<digraph>%:)
""", re.S | re.X)
# A directive that brings in a header, with the rest of its line; and that rest as a header's name.
DIRECTIVE = re.compile(r"^[ \t\f\v]*#[ \t\f\v]*(include_next|include|import)\b(.*)$", re.M)
OPERAND = re.compile(r'[ \t\f\v]*(?:"([^"]*)"|<([^>]*)>)')
GENERATED = "generated"


class Library:
    def __init__(self, name, folder, uses):
        self.name, self.folder, self.uses = name, folder, uses


def without_comments(cmake):
    return CMAKE_LEXEME.sub(lambda lexeme: " " if lexeme[0][0] == "#" else lexeme[0], cmake)


def declared(root):
    """The libraries that the CMake files under src/ declare, by name."""
    libraries = {}
    for listing in sorted((root / "src").rglob("CMakeLists.txt")):
        for name, arguments in DECLARATION.findall(without_comments(listing.read_text())):
            words, uses, section = arguments.split(), [], None
            for word in words:
                section = word if word in KEYWORDS else section
                if section == "USES" and word != "USES":
                    uses.append(word)
            folder = listing.parent.relative_to(root / "src").as_posix()
            libraries[name] = Library(name, folder, uses)
    return libraries


def layers(root):
    listing = without_comments((root / "CMakeLists.txt").read_text())
    match = re.search(r"set\(CV_LIBRARIES([^)]*)\)", listing)
    return match[1].split() if match else []


def layer(order, folder):
    """The layer of a library's folder: the deepest entry of CV_LIBRARIES that holds it, so that a
    sub-folder listed there (such as evm/world) is a layer of its own."""
    found = folder.split("/")[0]
    for entry in order:
        if (folder == entry or folder.startswith(entry + "/")) and len(entry) > len(found):
            found = entry
    return found


def owner(libraries, path):
    """The library whose folder holds `path`, a path below src/: the one of the deepest folder."""
    found = None
    for library in libraries.values():
        if path == library.folder or path.startswith(library.folder + "/"):
            if found is None or len(library.folder) > len(found.folder):
                found = library
    return found


def check_graph(root, libraries):
    order = layers(root)
    clean = True
    for library in libraries.values():
        top = layer(order, library.folder)
        if top not in order:
            print(f"src/{library.folder}: {top} is not among the layers of CMakeLists.txt")
            clean = False
            continue
        for name in library.uses:
            used = libraries.get(name)
            if used is library:
                print(f"src/{library.folder}: {library.name} uses itself")
                clean = False
            elif used is None:
                print(f"src/{library.folder}: {library.name} uses {name}, which no target declares")
                clean = False
            elif layer(order, used.folder) not in order[: order.index(top) + 1]:
                print(f"src/{library.folder}: {library.name} may not use {name}, a later layer")
                clean = False
    return clean and check_cycles(libraries)


def check_cycles(libraries):
    """Libraries of one layer may use one another, but not in a circle."""
    done, path = set(), []

    def visit(library):
        if library.name in path:
            circle = path[path.index(library.name):] + [library.name]
            print(f"src/{library.folder}: the targets use one another: {' -> '.join(circle)}")
            return False
        if library.name in done:
            return True
        path.append(library.name)
        clean = all(visit(libraries[name]) for name in library.uses if name in libraries)
        path.pop()
        done.add(library.name)
        return clean

    return all([visit(library) for library in libraries.values()])


def preprocessed(text):
    """`text` as the preprocessor reads its directives: without a leading byte order mark, lines
    that end in a backslash joined to the next, each comment a space and `%:` a `#`. What looks
    like a comment inside a literal stays there, and a raw literal, whose lines could look like
    directives, becomes an empty one."""

    def read(lexeme):
        if lexeme["comment"]:
            return " "
        if lexeme["raw"]:
            return '""'
        return "#" if lexeme["digraph"] else lexeme[0]

    # A byte order mark that opens the file is no part of its first line.
    return LEXEME.sub(read, re.sub(r"\\\r?\n", "", text.removeprefix("\ufeff")))


def includes(text):
    """Each directive of `text` that brings in a header, as (directive, bracket, header), where
    `bracket` is '"' or '<'; for a computed include, one whose header is named by a macro, it is
    None and `header` is the rest of the line."""
    found = []
    for directive, rest in DIRECTIVE.findall(preprocessed(text)):
        operand = OPERAND.match(rest)
        if operand is None:
            found.append((directive, None, rest.strip()))
        else:
            quoted, angled = operand.groups()
            bracket, header = ('"', quoted) if quoted is not None else ("<", angled)
            found.append((directive, bracket, header))
    return found


def refusal(library, libraries, directive, bracket, header):
    """Why the library may not include `header` in this way, or None if it may."""
    if bracket is None:
        return f"{f'#{directive} {header}'.strip()} is a computed include: name the header"
    if header.startswith("/"):
        return f"{header} is an absolute path: name a header by its path below src/"
    steps = header.split("/")
    if ".." in steps:
        return f"{header} leaves its folder: name a header by its path below src/"
    if "." in steps:
        return f'{header} names "." as a folder: name a header by its path below src/'
    if steps[0] == GENERATED:
        return None
    target = owner(libraries, header)
    if target is None and bracket == "<":
        return None
    if target is None or (target is not library and target.name not in library.uses):
        what = target.name if target else "no library"
        return (f"{library.name} may not include {header}, of {what}: "
                f"its target uses {' '.join(library.uses) or 'nothing'}")
    return None


def inside(root, path):
    """`path`, absolute or relative to `root`, as a path relative to `root`; None if it lies
    outside."""
    try:
        return (root / path).resolve().relative_to(root.resolve())
    except ValueError:
        return None


def check(root, files):
    """Reports each include of `files` (paths absolute or relative to `root`, of files below src/)
    outside the declared graph."""
    libraries = declared(root)
    clean = check_graph(root, libraries)
    for given in files:
        path = inside(root, given)
        if path is None:
            print(f"{given}: outside the repository, whose src/ the check covers")
            clean = False
            continue
        if path.parts[:1] != ("src",) or not (root / path).is_file():
            print(f"{given}: no file below src/, whose files the check covers")
            clean = False
            continue
        below_src = path.relative_to("src").as_posix()
        library = owner(libraries, below_src)
        if library is None:
            print(f"{path}: no library declares its folder")
            clean = False
            continue
        try:
            text = (root / path).read_text(errors="replace")
        except OSError as error:
            print(f"{given}: {error.strerror}")
            clean = False
            continue
        for directive, bracket, header in includes(text):
            reason = refusal(library, libraries, directive, bracket, header)
            if reason:
                print(f"{path}: {reason}")
                clean = False
    return clean


if __name__ == "__main__":
    root = Path(__file__).resolve().parent.parent
    sys.exit(0 if check(root, [Path(p).absolute() for p in sys.argv[1:]]) else 1)
