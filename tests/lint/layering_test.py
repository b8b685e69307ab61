#!/usr/bin/env python3
"""The layering check refuses what the declared graph doesn't allow, and nothing else; it and the
lint take the paths that they are given as they are meant, or refuse them."""

import contextlib
import io
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPTS = Path(__file__).resolve().parents[2] / "scripts"
sys.path.insert(0, str(SCRIPTS))
import layering  # noqa: E402
import lint  # noqa: E402

LAYERS = "set(CV_LIBRARIES\n  base net evm)\n"


class Layering(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.root = Path(self.directory.name)
        self.write("CMakeLists.txt", LAYERS)
        self.library("base", "cv_library(base PUBLIC fmt::fmt)")
        self.library("net", "cv_library(net USES base PRIVATE CURL::libcurl)")
        self.library("evm", "cv_library(evm\n  USES base)")
        self.library("evm/world", "cv_library(world USES base evm)")
        self.write("src/base/a.h", "#pragma once\n")
        self.write("src/evm/world/w.h", '#include "evm/e.h"\n')

    def tearDown(self):
        self.directory.cleanup()

    def write(self, name, text):
        path = self.root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)

    def library(self, folder, declaration):
        self.write(f"src/{folder}/CMakeLists.txt", declaration + "\n")

    def check(self, name, text, given=None):
        """The check's verdict and report on the tree with this one file added, given to the check
        as `given` if that is set."""
        self.write(name, text)
        report = io.StringIO()
        with contextlib.redirect_stdout(report):
            clean = layering.check(self.root, [given or Path(name), Path("src/evm/world/w.h")])
        return clean, report.getvalue()

    def test_allows_the_declared_edges(self):
        for text in ['#include "base/a.h"\n', '#include "net/n.h"\n#include "generated/x.h"\n',
                     "#include <vector>\n#include <fmt/format.h>\n"]:
            self.assertEqual(self.check("src/net/n.cpp", text), (True, ""))

    def test_refuses_an_include_outside_the_graph(self):
        cases = {
            # A later layer, and an earlier one that the target doesn't declare.
            ("src/net/n.cpp", '#include "evm/e.h"\n'): "net may not include evm/e.h, of evm",
            ("src/evm/e.cpp", '#include "net/n.h"\n'): "evm may not include net/n.h, of net",
            # However the include is spelt.
            ("src/base/b.cpp", '#include <vector>\n  #  include <net/n.h>\n'): "of net",
            ("src/net/n.cpp", '#include "net/../evm/e.h"\n'): "net/../evm/e.h leaves its folder",
            # A folder that is a target of its own is not part of its parent's.
            ("src/evm/e.cpp", '#include "evm/world/w.h"\n'): "of world: its target uses base",
            ("src/net/n.cpp", '#include "chain/c.h"\n'): "chain/c.h, of no library",
            ("src/net/n.cpp", '#include "./evm/e.h"\n'): './evm/e.h names "." as a folder',
            # An absolute path compiles, whatever the include path holds.
            ("src/net/n.cpp", "#include </abs/src/evm/e.h>\n"): "/abs/src/evm/e.h is an absolute",
            ("src/net/n.cpp", '#include "/abs/src/base/a.h"\n'): "/abs/src/base/a.h is an absolute",
        }
        for (name, text), message in cases.items():
            clean, report = self.check(name, text)
            self.assertFalse(clean, name)
            self.assertIn(message, report)

    def test_reads_the_includes_as_the_preprocessor_does(self):
        refused = [
            '%:include "evm/e.h"\n',
            '#/**/include "evm/e.h"\n',
            '/* a */ # /* b\n c */ include /* d */ "evm/e.h" // e\n',
            '#inc\\\nlude "evm/\\\ne.h"\n',
            '#include_next "evm/e.h"\n',
            '#import "evm/e.h"\n',
            # Literals that hold what would start a comment or a literal elsewhere.
            'auto s = "/*";\n#include "evm/e.h"\n// */\n',
            'auto c = \'"\';\n#include "evm/e.h"\n// "\n',
            'auto s = R"x(")x";\n#include "evm/e.h"\n// "\n',
            'int n = 1\'000 + u8\'"\';\n#include "evm/e.h"\n',
            '\ufeff#include "evm/e.h"\n',
        ]
        for text in refused:
            clean, report = self.check("src/net/n.cpp", text)
            self.assertFalse(clean, text)
            self.assertIn("net may not include evm/e.h, of evm", report)

        ignored = ['// #include "evm/e.h"\n', '/*\n#include "evm/e.h"\n*/\n',
                   '// a comment that goes on \\\n#include "evm/e.h"\n',
                   'auto s = R"(\n#include "evm/e.h"\n)";\n',
                   'auto s = "#include \\"evm/e.h\\"";\n']
        for text in ignored:
            self.assertEqual(self.check("src/net/n.cpp", text), (True, ""), text)

        for text in ['#define H "base/a.h"\n#include H\n', "#include CV_HEADER(a)\n", "#include\n"]:
            clean, report = self.check("src/net/n.cpp", text)
            self.assertFalse(clean, text)
            self.assertIn("is a computed include: name the header", report)

    def test_reads_a_declaration_without_its_comments(self):
        self.library("net", "cv_library(net USES base # and evm (soon)\n  #[[ evm\n ]] PRIVATE x)\n"
                            "# cv_library(gone USES evm)")
        clean, report = self.check("src/net/n.cpp", '#include "evm/e.h"\n')
        self.assertFalse(clean)
        self.assertEqual(report.splitlines(), [
            "src/net/n.cpp: net may not include evm/e.h, of evm: its target uses base"])

    def test_refuses_a_graph_against_the_layers(self):
        self.library("base", "cv_library(base USES net)")
        self.assertIn("base may not use net, a later layer", self.check("src/net/n.h", "")[1])
        self.library("base", "cv_library(base USES nothing)")
        self.assertIn("base uses nothing, which no target declares", self.check("src/b.h", "")[1])

        self.library("base", "cv_library(base)")
        self.library("net", "cv_library(net USES base net)")
        self.assertEqual(self.check("src/net/n.h", ""), (False, "src/net: net uses itself\n"))

        self.library("net", "cv_library(net USES base)")
        self.library("evm", "cv_library(evm USES base world)")
        clean, report = self.check("src/net/n.h", "")
        self.assertFalse(clean)
        self.assertIn("the targets use one another: evm -> world -> evm", report)

    def test_takes_an_absolute_path_inside_the_repository_as_a_relative_one(self):
        for given in [self.root / "src/net/n.cpp", self.root / "src/evm/../net/n.cpp"]:
            clean, report = self.check("src/net/n.cpp", '#include "evm/e.h"\n', given)
            self.assertFalse(clean, given)
            self.assertEqual(report.splitlines(), [
                "src/net/n.cpp: net may not include evm/e.h, of evm: its target uses base"])

    def test_refuses_a_path_that_names_no_file_below_src(self):
        with tempfile.TemporaryDirectory() as elsewhere:
            outside = Path(elsewhere) / "src/net/n.cpp"
            cases = {
                outside: "outside the repository",
                self.root / "src/net/gone.cpp": "no file below src/",
                Path("src/net"): "no file below src/",
                Path("CMakeLists.txt"): "no file below src/",
                self.root: "no file below src/",
            }
            for given, message in cases.items():
                clean, report = self.check("src/net/n.cpp", "", given)
                self.assertFalse(clean, given)
                self.assertIn(f"{given}: {message}", report)

    def test_answers_odd_arguments_in_a_line_each(self):
        # From another folder, so that the script finds the repository by its own place.
        with tempfile.TemporaryDirectory() as elsewhere:
            given = ["src/no such file.cpp", "src/net", "tests/CMakeLists.txt", "README.md", "."]
            result = subprocess.run(
                [sys.executable, SCRIPTS / "layering.py", *(SCRIPTS.parent / p for p in given),
                 "README.md"], capture_output=True, text=True, cwd=elsewhere)
            self.assertEqual((result.returncode, result.stderr), (1, ""))
            self.assertEqual(len(result.stdout.splitlines()), len(given) + 1, result.stdout)
            self.assertIn(f"{Path(elsewhere).resolve() / 'README.md'}: outside the repository",
                          result.stdout)


class LintPaths(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.root = Path(self.directory.name)
        for name in ["src/a/x.h", "src/a/b/y.cpp", "src/a/notes.md"]:
            (self.root / name).parent.mkdir(parents=True, exist_ok=True)
            (self.root / name).write_text("")

    def tearDown(self):
        self.directory.cleanup()

    def test_takes_the_sources_of_files_and_folders(self):
        files, complaints = lint.sources([self.root / "src/a", self.root / "src/a/x.h"], self.root)
        self.assertEqual((files, complaints), ([Path("src/a/b/y.cpp"), Path("src/a/x.h")], []))

    def test_refuses_a_path_that_names_no_source(self):
        with tempfile.TemporaryDirectory() as elsewhere:
            cases = {
                self.root / "src/gone": "no such file or folder",
                self.root / "src/a/notes.md": "not a .h or .cpp file",
                Path(elsewhere): "outside the repository",
            }
            for given, message in cases.items():
                files, complaints = lint.sources([self.root / "src/a", given], self.root)
                self.assertEqual(len(files), 2, given)
                self.assertEqual(complaints, [f"{given}: {message}"])

    def test_fails_at_once_on_a_path_that_names_no_source(self):
        missing = SCRIPTS.parent / "src/no such folder"
        result = subprocess.run([sys.executable, SCRIPTS / "lint.py", missing],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines(),
                         [f"{missing}: no such file or folder", "lint: FAILED"])

    def test_reads_no_input_for_a_folder_without_sources(self):
        for options in [[], ["--format"]]:
            result = subprocess.run([sys.executable, SCRIPTS / "lint.py", *options, SCRIPTS],
                                    input="int  x ;\n", capture_output=True, text=True)
            self.assertEqual((result.returncode, result.stderr), (0, ""), options)

    def test_refuses_a_number_of_jobs_below_one(self):
        for jobs in ["0", "-1", "many"]:
            result = subprocess.run([sys.executable, SCRIPTS / "lint.py", "--jobs", jobs],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 2, jobs)
            self.assertIn(f"argument --jobs: {jobs} is not a number of jobs", result.stderr)
            self.assertNotIn("Traceback", result.stderr)

    def test_names_a_header_by_its_file_below_src(self):
        # Headers reach clang-tidy through the links of each library's include folder.
        report = (f"{self.root}/build/release/layers/world/evm/world/w.h:3:1: error: x\n"
                  "build/asan/layers/net/net/n.h:1:2: note: y\nsrc/net/n.cpp:4:5: error: z\n")
        self.assertEqual(lint.in_src(report, self.root),
                         f"{self.root}/src/evm/world/w.h:3:1: error: x\n"
                         "src/net/n.h:1:2: note: y\nsrc/net/n.cpp:4:5: error: z\n")


if __name__ == "__main__":
    unittest.main()
