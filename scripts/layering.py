#!/usr/bin/env python3
"""Holds every include of src/ to the library graph that the CMake targets declare.

A library is a folder of src/ whose CMakeLists.txt calls `cv_library(<name> USES <library>...)`;
a folder below it belongs to it unless it declares a library of its own. A file may include the
headers of its own library and of those that the library uses, and the generated ones. A library
may use only those of its own layer or before it in CV_LIBRARIES, the layers of the top-level
CMakeLists.txt (where a sub-folder listed there, such as evm/world, is a layer of its own), and the
targets may not use one another in a circle.
"""

import re
import sys
from pathlib import Path

DECLARATION = re.compile(r"^\s*cv_library\(\s*([\w-]+)([^)]*)\)", re.M)
KEYWORDS = {"USES", "PUBLIC", "PRIVATE"}
# Any spelling of an include; one in angle brackets counts only if a library of ours holds it.
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"\n]+)[>"]', re.M)
GENERATED = "generated"


class Library:
    def __init__(self, name, folder, uses):
        self.name, self.folder, self.uses = name, folder, uses


def declared(root):
    """The libraries that the CMake files under src/ declare, by name."""
    libraries = {}
    for listing in sorted((root / "src").rglob("CMakeLists.txt")):
        for name, arguments in DECLARATION.findall(listing.read_text()):
            words, uses, section = arguments.split(), [], None
            for word in words:
                section = word if word in KEYWORDS else section
                if section == "USES" and word != "USES":
                    uses.append(word)
            folder = listing.parent.relative_to(root / "src").as_posix()
            libraries[name] = Library(name, folder, uses)
    return libraries


def layers(root):
    match = re.search(r"set\(CV_LIBRARIES([^)]*)\)", (root / "CMakeLists.txt").read_text())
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
            if used is None:
                print(f"src/{library.folder}: {library.name} uses {name}, which no target declares")
                clean = False
            elif layer(order, used.folder) not in order[: order.index(top) + 1] or used is library:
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
        if path.parts[0] != "src" or not (root / path).is_file():
            print(f"{given}: no file below src/, whose files the check covers")
            clean = False
            continue
        below_src = path.relative_to("src").as_posix()
        library = owner(libraries, below_src)
        if library is None:
            print(f"{path}: no library declares its folder")
            clean = False
            continue
        for bracket, header in INCLUDE.findall((root / path).read_text()):
            if ".." in header.split("/"):
                print(f"{path}: {header} leaves its folder: name a header by its path below src/")
                clean = False
                continue
            if header.split("/")[0] == GENERATED:
                continue
            target = owner(libraries, header)
            if target is None and bracket == "<":
                continue
            if target is None or (target is not library and target.name not in library.uses):
                what = target.name if target else "no library"
                print(f"{path}: {library.name} may not include {header}, of {what}: "
                      f"its target uses {' '.join(library.uses) or 'nothing'}")
                clean = False
    return clean


if __name__ == "__main__":
    root = Path(__file__).resolve().parent.parent
    sys.exit(0 if check(root, [Path(p).absolute() for p in sys.argv[1:]]) else 1)
