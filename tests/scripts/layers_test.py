#!/usr/bin/python3
# Tests of the layer check (scripts/layers.py) on small trees of its own: an
# include that points down or sideways passes, one that points up fails
# naming its file, line and header.

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts", "layers.py")


class LayersTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.src = os.path.join(self.temp.name, "src")

    def tearDown(self):
        self.temp.cleanup()

    def Write(self, path, text):
        full = os.path.join(self.src, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)

    def Run(self):
        return subprocess.run([sys.executable, SCRIPT, self.src], capture_output=True, text=True)

    def test_down_and_sideways_pass(self):
        self.Write("error/errors.h", "#pragma once\n")
        self.Write("util/alarm.h", '#pragma once\n#include "error/errors.h"\n#include "util/timer.h"\n')
        self.Write("type/natural.h", '#include "util/alarm.h"\n')
        result = self.Run()
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(result.stdout, "")

    def test_up_include_fails_naming_it(self):
        self.Write("main/run.h", "#pragma once\n")
        self.Write("util/timer.cpp", '// the clock\n#include <cstdio>\n  #  include "main/run.h"\n')
        result = self.Run()
        self.assertEqual(result.returncode, 1)
        self.assertIn("src/util/timer.cpp:3: includes main/run.h", result.stdout)
        self.assertIn("values -> main", result.stdout)

    def test_placed_part_counts_with_its_layer(self):
        # The byte streams sit in persist/ but serve the values below it;
        # the application object sits in platform/ but tops the shell.
        self.Write("type/numbers.cpp", '#include "persist/rw.h"\n')
        self.Write("main/vyl.cpp", '#include "platform/main.h"\n')
        result = self.Run()
        self.assertEqual(result.returncode, 1)
        self.assertNotIn("numbers.cpp", result.stdout)
        self.assertIn("src/main/vyl.cpp:1: includes platform/main.h", result.stdout)

    def test_body_apart_from_its_header_fails(self):
        # A header placed in a lower layer takes its body along; a body left
        # in its folder's layer would call up from the header's layer.
        self.Write("connect/endpoint.h", "#pragma once\n")
        self.Write("connect/endpoint.cpp", '#include "connect/endpoint.h"\n')
        self.Write("connect/channel.h", "#pragma once\n")
        self.Write("connect/channel.cpp", '#include "connect/channel.h"\n')
        self.Write("runtime/shareabl.h", "#pragma once\n")
        self.Write("runtime/shareabl.cpp", '#include "runtime/shareabl.h"\n')
        # With the placed part named by its stem, header and body go down
        # together; the registry's body is a listed exception.
        self.assertEqual(self.Run().returncode, 0)
        # Named by its header alone, the body stays behind.
        script = open(SCRIPT).read().replace('"connect/endpoint",', '"connect/endpoint.h",')
        patched = os.path.join(self.temp.name, "layers.py")
        with open(patched, "w") as f:
            f.write(script)
        result = subprocess.run([sys.executable, patched, self.src], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("src/connect/endpoint.cpp: its header connect/endpoint.h is in layer runtime, the source in "
                      "connect", result.stdout)
        self.assertNotIn("channel", result.stdout)
        self.assertNotIn("shareabl", result.stdout)

    def test_folder_outside_the_order_fails(self):
        self.Write("gadgets/x.cpp", '#include "error/errors.h"\n')
        result = self.Run()
        self.assertEqual(result.returncode, 1)
        self.assertIn("gadgets", result.stdout)


if __name__ == "__main__":
    unittest.main()
