#!/usr/bin/env python3
"""The layering check refuses what the declared graph doesn't allow, and nothing else."""

import contextlib
import io
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
import layering  # noqa: E402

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

    def check(self, name, text):
        """The check's verdict and report on the tree with this one file added."""
        self.write(name, text)
        report = io.StringIO()
        with contextlib.redirect_stdout(report):
            clean = layering.check(self.root, [Path(name), Path("src/evm/world/w.h")])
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
        }
        for (name, text), message in cases.items():
            clean, report = self.check(name, text)
            self.assertFalse(clean, name)
            self.assertIn(message, report)

    def test_refuses_a_graph_against_the_layers(self):
        self.library("base", "cv_library(base USES net)")
        self.assertIn("base may not use net, a later layer", self.check("src/net/n.h", "")[1])
        self.library("base", "cv_library(base USES nothing)")
        self.assertIn("base uses nothing, which no target declares", self.check("src/b.h", "")[1])

        self.library("base", "cv_library(base)")
        self.library("evm", "cv_library(evm USES base world)")
        clean, report = self.check("src/net/n.h", "")
        self.assertFalse(clean)
        self.assertIn("the targets use one another: evm -> world -> evm", report)


if __name__ == "__main__":
    unittest.main()
