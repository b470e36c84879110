#!/usr/bin/env python3
"""scripts/format on small git trees that carry the tree's .clang-format."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

GOOD = "int twice(int x) { return 2 * x; }\n"
BAD = "int  twice( int x ){\nreturn 2*x;}\n"
# Laid out by hand and kept so on purpose.
GUARDED = "// clang-format off\nconst int kTable[] = {1,  2,\n                      3,  4};\n// clang-format on\n"


class FormatTree:
    """A git tree with scripts/format, the tree's .clang-format and the given files."""

    def __init__(self, files, tracked=True):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        os.makedirs(os.path.join(self.root, "scripts"))
        shutil.copy(os.path.join(TREE, "scripts", "format"), os.path.join(self.root, "scripts", "format"))
        shutil.copy(os.path.join(TREE, ".clang-format"), os.path.join(self.root, ".clang-format"))
        self.write(".gitignore", "/build*/\n")
        self.git("init", "-q")
        for path, text in files.items():
            self.write(path, text)
        if tracked:
            self.git("add", "-A")

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as out:
            out.write(text)

    def read(self, path):
        with open(os.path.join(self.root, path)) as text:
            return text.read()

    def git(self, *args):
        subprocess.run(["git", "-C", self.root, *args], check=True, capture_output=True)

    def format(self, *args, env=None, cwd=None):
        done = subprocess.run([os.path.join(self.root, "scripts", "format"), *args], cwd=cwd or self.root,
                              env={**os.environ, "JOBS": "2", **(env or {})}, capture_output=True, text=True,
                              timeout=100)
        return done.returncode, done.stdout, done.stderr

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.dir.cleanup()


class CheckTest(unittest.TestCase):
    def test_formatted_and_guarded_sources_pass(self):
        with FormatTree({"engine/a.cpp": GOOD, "engine/a.h": "#pragma once\n" + GUARDED}) as tree:
            tree.write("Classes/New.cpp", GOOD)  # not yet added to git
            status, out, err = tree.format("--check")
            self.assertEqual(status, 0, out + err)
            self.assertIn("3 files follow", out)

    def test_misformatted_sources_fail_and_are_named(self):
        files = {
            "engine/good.cpp": GOOD,
            "engine/bad.cpp": BAD,
            "platform/deep/er/bad.h": "#pragma once\n" + BAD,
            "tests/include_order.cpp": '#include "b.h"\n#include "a.h"\n',
            # Not ours to format: fixtures, ignored build output, other languages.
            "testdata/sample.cpp": BAD,
            "build/generated.pb.cc": BAD,
            "scripts/tool.py": "x  =  1\n",
        }
        with FormatTree(files) as tree:
            tree.write("apps/untracked.cc", BAD)
            status, out, err = tree.format("--check")
            self.assertEqual(status, 1, out + err)
            named = sorted(out.split())
            self.assertEqual(named, ["apps/untracked.cc", "engine/bad.cpp", "platform/deep/er/bad.h",
                                     "tests/include_order.cpp"])
            self.assertIn("4 of 5 files differ", err)

    def test_paths_limit_the_check(self):
        with FormatTree({"engine/bad.cpp": BAD, "platform/good.cpp": GOOD}) as tree:
            cases = [
                # (arguments, folder run from, status)
                (["--check", "platform"], tree.root, 0),
                (["--check", "engine/bad.cpp"], tree.root, 1),
                (["--check", "."], os.path.join(tree.root, "platform"), 0),
                (["--check", "missing"], tree.root, 2),
                (["--bogus"], tree.root, 2),
            ]
            for args, cwd, expected in cases:
                with self.subTest(args=args, cwd=cwd):
                    status, out, err = tree.format(*args, cwd=cwd)
                    self.assertEqual(status, expected, out + err)

    def test_a_failing_clang_format_fails_the_check(self):
        with FormatTree({"engine/a.cpp": GOOD}) as tree:
            tree.write(".clang-format", "BasedOnStyle: [not a style\n")
            status, out, err = tree.format("--check")
            self.assertEqual(status, 1, out + err)
            self.assertIn("engine/a.cpp", out)
            self.assertIn("clang-format failed", err)

        with FormatTree({"engine/a.cpp": GOOD}) as tree:
            status, out, err = tree.format("--check", env={"CLANG_FORMAT": "no-such-clang-format"})
            self.assertEqual(status, 2, out + err)

    def test_formatting_makes_the_check_pass_and_keeps_guarded_text(self):
        with FormatTree({"engine/bad.cpp": BAD, "engine/table.h": "#pragma once\n" + GUARDED}) as tree:
            status, out, err = tree.format()
            self.assertEqual(status, 0, out + err)
            self.assertEqual(tree.read("engine/bad.cpp"), GOOD)
            self.assertEqual(tree.read("engine/table.h"), "#pragma once\n" + GUARDED)
            self.assertEqual(tree.format("--check")[0], 0)


class CacheTest(unittest.TestCase):
    def test_the_cache_skips_passed_files_and_sees_every_change(self):
        with FormatTree({"engine/a.cpp": GOOD, "engine/b.cpp": GOOD}) as tree:
            env = {"FORMAT_CACHE": os.path.join(tree.root, "build", "format-checked")}
            os.makedirs(os.path.join(tree.root, "build"))

            status, out, _ = tree.format("--check", env=env)
            self.assertEqual(status, 0)
            self.assertIn("2 checked", out)
            status, out, _ = tree.format("--check", env=env)
            self.assertEqual(status, 0)
            self.assertIn("0 checked", out)

            # A changed file is read again, and fails every time until mended.
            tree.write("engine/a.cpp", BAD)
            for _ in range(2):
                status, out, _ = tree.format("--check", env=env)
                self.assertEqual(status, 1, out)
                self.assertEqual(out.split(), ["engine/a.cpp"])
            tree.write("engine/a.cpp", GOOD)
            status, out, _ = tree.format("--check", env=env)
            self.assertEqual(status, 0, out)
            self.assertIn("1 checked", out)

            # Another style makes every file due again.
            tree.write(".clang-format", tree.read(".clang-format").replace("ColumnLimit: 120", "ColumnLimit: 20"))
            status, out, _ = tree.format("--check", env=env)
            self.assertEqual(status, 1, out)
            self.assertEqual(sorted(out.split()), ["engine/a.cpp", "engine/b.cpp"])


if __name__ == "__main__":
    unittest.main()
