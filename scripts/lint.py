#!/usr/bin/env python3
"""Checks formatting, the layering of src/, CV_TRY in initializers and clang-tidy findings."""

import argparse
import functools
import hashlib
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import layering
import try_in_initializer

ROOT = Path(__file__).resolve().parent.parent
DEFAULT_FOLDERS = ["src", "tests", "bench"]
CACHE = Path(os.environ.get("XDG_CACHE_HOME", Path.home() / ".cache")) / "cv-deployer" / "tidy"

# Of the compiler's own warnings, only those of the thread safety analysis count, the order of
# locks included (which only its beta checks); .clang-tidy makes them errors. The rest belong to
# the build, under g++.
TIDY = ["clang-tidy-19", "--quiet", "-p", "build/release", "--extra-arg=-Wno-everything",
        "--extra-arg=-Wthread-safety", "--extra-arg=-Wthread-safety-beta"]
# The folder of links through which a library's headers reach the compiler, below the build folder
# of a preset; they mirror src/.
LAYER_LINKS = r"build/[^/\s]+/layers/[^/\s]+/"


def sources(paths, root=ROOT):
    """The .h and .cpp files that `paths` name, themselves or in the folders that they name, as
    paths relative to `root`; and a complaint for each path that is neither, or lies outside it. A
    path is absolute or relative to the working directory."""
    found, complaints = set(), []
    for given in paths:
        path = Path(given).resolve()
        try:
            relative = path.relative_to(root.resolve())
        except ValueError:
            complaints.append(f"{given}: outside the repository")
            continue
        if path.is_dir():
            found.update(entry.relative_to(root.resolve()) for entry in path.rglob("*")
                         if entry.suffix in (".h", ".cpp"))
        elif path.is_file() and path.suffix in (".h", ".cpp"):
            found.add(relative)
        else:
            what = "not a .h or .cpp file" if path.exists() else "no such file or folder"
            complaints.append(f"{given}: {what}")
    return sorted(found), complaints


def jobs(text):
    try:
        count = int(text)
    except ValueError:
        count = 0
    if count < 1:
        raise argparse.ArgumentTypeError(f"{text} is not a number of jobs: give 1 or more")
    return count


def in_src(report, root=ROOT):
    """`report` with each header that it names through the links of a library's include folder
    named by its file below src/, absolute if the link was."""
    link = f"({re.escape(root.as_posix())}/)?{LAYER_LINKS}"
    return re.sub(link, lambda found: (found[1] or "") + "src/", report)


@functools.cache
def includes(path):
    text = path.read_text(errors="replace")
    return [header for _, bracket, header in layering.includes(text) if bracket]


def check_format(files):
    # Given no file, clang-format reads its input instead.
    if not files:
        return True
    return subprocess.run(["clang-format-19", "--dry-run", "--Werror", *files]).returncode == 0


def fingerprint(source):
    """A digest of a source file, every header of ours that it reaches, and the checks."""
    reached, pending = set(), [source]
    while pending:
        path = pending.pop()
        if path not in reached and path.exists():
            reached.add(path)
            pending += (Path("src", header) for header in includes(path))
    contents = (path.read_bytes() for path in [Path(".clang-tidy"), *sorted(reached)])
    return hashlib.sha256(b"\0".join([" ".join(TIDY).encode(), *contents])).hexdigest()


def check_tidy(source):
    """Runs clang-tidy, unless the very same text has passed before."""
    passed = CACHE / fingerprint(source)
    if passed.exists():
        return True

    result = subprocess.run([*TIDY, source], capture_output=True, text=True)
    if result.returncode != 0:
        print(in_src(result.stdout or result.stderr), flush=True)
        return False
    passed.touch()
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("paths", nargs="*", default=[ROOT / folder for folder in DEFAULT_FOLDERS],
                        help="files and folders to check, by default " + " ".join(DEFAULT_FOLDERS))
    parser.add_argument("--format", action="store_true", help="reformat instead of checking")
    parser.add_argument("--jobs", type=jobs, default=os.cpu_count())
    options = parser.parse_args()

    files, complaints = sources(options.paths)
    if complaints:
        print("\n".join(complaints))
        print("lint: FAILED")
        return 1

    os.chdir(ROOT)
    if options.format:
        return subprocess.run(["clang-format-19", "-i", *files]).returncode if files else 0

    product = [path for path in files if path.parts[0] == "src"]
    declarations = sources([ROOT / "src"])[0] + files
    results = [
        check_format(files),
        layering.check(ROOT, product),
        try_in_initializer.check(files, declarations),
    ]
    CACHE.mkdir(parents=True, exist_ok=True)
    with ThreadPoolExecutor(options.jobs) as pool:
        results += pool.map(check_tidy, (path for path in product if path.suffix == ".cpp"))

    print(f"lint: {len(files)} files, {'clean' if all(results) else 'FAILED'}")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
