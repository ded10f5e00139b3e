#!/usr/bin/python3
# Tests of the code maps (scripts/maps.py, scripts/fatals.py) on small trees
# of their own: a folder's map has a row per module with its files, plain
# name and tests; the check fails on a file added without regenerating and
# on a lead file that names nothing; the fatal table follows a report
# through helpers, constants and tables to where its number is written.

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts")
MAPS = os.path.join(SCRIPTS, "maps.py")
FATALS = os.path.join(SCRIPTS, "fatals.py")


class MapsTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.root = self.temp.name

    def tearDown(self):
        self.temp.cleanup()

    def Write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)

    def Read(self, path):
        with open(os.path.join(self.root, path)) as f:
            return f.read()

    def Run(self, *args):
        return subprocess.run([sys.executable, MAPS] + list(args) + [self.root], capture_output=True, text=True)

    def Folder(self):
        """A folder of thirteen files: one module of three kinds of part, a
        module whose header is named by its class, and ten small ones."""
        self.Write("src/gadgets/widgetry.h", "// The widget store: keeps widgets.\n#pragma once\n")
        self.Write("src/gadgets/widgetry.cpp", "// Its body.\n")
        self.Write("src/gadgets/widgetry_load.cpp", "// Loading the store.\n")
        self.Write("src/gadgets/knob.h", "// KnobHolder, the round knob: turns.\n#pragma once\n")
        for n in range(9):
            self.Write("src/gadgets/part%d.h" % n, "// Part %d: a part.\n#pragma once\n" % n)
        self.Write("tests/gadgets/widgetry_test.cpp", "// test\n")
        self.Write("tests/gadgets/turning_test.cpp", '#include "gadgets/knob.h"\n')

    def test_map_rows_and_check(self):
        self.Folder()
        self.assertEqual(self.Run().returncode, 0)
        text = self.Read("src/gadgets/README.md")
        self.assertIn("| widgetry | widget store | store | [widgetry.h](widgetry.h) [widgetry.cpp](widgetry.cpp) "
                      "[widgetry_load.cpp](widgetry_load.cpp) | "
                      "[widgetry_test](../../tests/gadgets/widgetry_test.cpp) |", text)
        # The apposition names the module; a test found by its include.
        self.assertIn("| knob | round knob | knob | [knob.h](knob.h) | "
                      "[turning_test](../../tests/gadgets/turning_test.cpp) |", text)
        self.assertEqual(self.Run("--check").returncode, 0)
        # What stands above the marker is kept.
        self.Write("src/gadgets/README.md", "# Gadgets\n\nHand-written.\n\n" + text[text.index("<!--"):])
        self.assertEqual(self.Run("--check").returncode, 0)
        # A file added without a row fails the check, naming the map.
        self.Write("src/gadgets/spring.h", "// The spring: bounces.\n#pragma once\n")
        result = self.Run("--check")
        self.assertEqual(result.returncode, 1)
        self.assertIn("src/gadgets/spring.h: no row in src/gadgets/README.md", result.stdout)
        self.assertIn("src/gadgets/README.md: stale", result.stdout)
        self.assertEqual(self.Run().returncode, 0)
        text = self.Read("src/gadgets/README.md")
        self.assertTrue(text.startswith("# Gadgets\n\nHand-written.\n"))
        self.assertIn("| spring | spring | spring |", text)

    def test_small_folder_has_no_map_and_a_long_title_fails(self):
        self.Folder()
        self.Write("src/tiny/one.h", "// One: alone.\n")
        self.Write("src/gadgets/part0.h", "// What the folder's parts share in all their updates: nothing.\n")
        result = self.Run()
        self.assertEqual(result.returncode, 1)
        self.assertIn("src/gadgets/part0.h: its opening comment gives no plain name", result.stdout)
        self.assertFalse(os.path.exists(os.path.join(self.root, "src/tiny/README.md")))

    def Fatal(self, files):
        for path, text in files.items():
            self.Write("src/" + path, text)
        result = subprocess.run([sys.executable, FATALS, os.path.join(self.root, "src")], capture_output=True,
                                text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return [line for line in result.stdout.splitlines() if line.startswith("| #")]

    def test_fatal_reports_through_helpers(self):
        rows = self.Fatal({
            "error/errors.h": "enum ErrorReason { ERROR_SYSTEMCALL = 3, ERROR_INTERNAL = 7 };\n"
                              "[[noreturn]] void AssertFail(int reason, const char* file, int line);\n",
            "util/dial.h": 'inline constexpr const char* DIAL_TAG = "util/dial";\n'
                           "void Dial_Fail(int line);\n",
            "util/dial.cpp": '#include "util/dial.h"\n'
                             "void Dial_Fail(int line) { AssertFail(ERROR_INTERNAL, DIAL_TAG, line); }\n"
                             "namespace {\n"
                             "const char* const SOURCE = \"util/knob\";\n"
                             "constexpr int TABLE[] = {\n  70,\n  71};\n"
                             "void Closed(bool ok, int reason, int line) {\n"
                             "  if (!ok) AssertFail(reason, SOURCE, line);\n}\n"
                             "}\n"
                             "void Turn(int n, bool up) {\n"
                             "  if (n < 0) AssertFail(ERROR_INTERNAL, \"util/dial\", up ? 11 : 12);\n"
                             "  Closed(n != 1, ERROR_SYSTEMCALL, 40);\n"
                             "  Closed(n != 2, ERROR_INTERNAL, TABLE[n]);\n}\n",
            "util/knob.cpp": '#include "util/dial.h"\nvoid Knob() {\n  Dial_Fail(5);\n}\n',
        })
        self.assertIn("| #7di5 | util/dial | 5 | [util/knob.cpp:3](../util/knob.cpp#L3) | Dial_Fail |", rows)
        self.assertIn("| #7di11 | util/dial | 11 | [util/dial.cpp:13](../util/dial.cpp#L13) |  |", rows)
        self.assertIn("| #7di12 | util/dial | 12 | [util/dial.cpp:13](../util/dial.cpp#L13) |  |", rows)
        # A file-local helper: the reason and the number from its caller.
        self.assertIn("| #3kn40 | util/knob | 40 | [util/dial.cpp:14](../util/dial.cpp#L14) | Closed |", rows)
        # A number from a table: where the table holds it.
        self.assertIn("| #7kn70 | util/knob | 70 | [util/dial.cpp:6](../util/dial.cpp#L6) | Closed |", rows)
        self.assertIn("| #7kn71 | util/knob | 71 | [util/dial.cpp:7](../util/dial.cpp#L7) | Closed |", rows)
        self.assertEqual(len(rows), 6, rows)

    def test_fatal_runs_and_computed_numbers(self):
        rows = self.Fatal({
            "error/errors.h": "enum ErrorReason { ERROR_MISMATCH = 6, ERROR_INTERNAL = 7 };\n",
            "ui/bind.cpp": "struct Checks {\n  const char* tag;\n  bool (*own)(int kind);\n};\n"
                           "void Require(const Checks& checks, bool ok, int line) {\n"
                           "  if (!ok) AssertFail(ERROR_MISMATCH, checks.tag, line);\n}\n"
                           "void Shape(const Checks& checks, const char* s, int line) {\n"
                           "  for (; *s; ++s) Require(checks, *s == 'N', line++);\n}\n"
                           "const Checks CHECKS = {\"ui/menu\", nullptr};\n"
                           "void Bind() {\n  Shape(CHECKS, \"NN\", 700);\n}\n"
                           "int Failure(int n) { return n * 2; }\n"
                           "void Other() {\n  int failed = Failure(3);\n"
                           "  if (failed) AssertFail(ERROR_MISMATCH, \"ui/shape\", failed);\n}\n",
        })
        self.assertIn("| #6me700 | ui/menu | 700 and up | [ui/bind.cpp:13](../ui/bind.cpp#L13) | Shape < Require |",
                      rows)
        self.assertIn("| #6sh? | ui/shape | `failed` | [ui/bind.cpp:18](../ui/bind.cpp#L18) |  |", rows)


if __name__ == "__main__":
    unittest.main()
