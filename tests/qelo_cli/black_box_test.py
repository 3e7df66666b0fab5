#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Black-box tests of qelo-cli that a transcript cannot express.

Usage: black_box_test.py --program QELO_CLI --double-dir DIR --write-image HELPER
                         [--data-dir DIR] [--synth-print PROGRAM] [unittest arguments]

- A template line that cannot be written (standard output is /dev/full) fails
  the run, and the library is still released once.
- Against our own template library (found by the program's run path): one and
  two fingerprint images (from the data folder, else made by synth-print) give
  status 0 and one plain hex line holding a standard record header. Skipped
  while the library is the placeholder that fails every call, or when no
  fingerprint images can be had.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

OPTIONS = None


def run(arguments, cwd, env=None, stdout=subprocess.PIPE):
    return subprocess.run([OPTIONS.program] + arguments, cwd=cwd, env=env, stdout=stdout,
                          stderr=subprocess.PIPE, timeout=60)


class FullOutput(unittest.TestCase):
    def test_a_template_that_cannot_be_written_is_a_failure(self):
        with tempfile.TemporaryDirectory() as workdir:
            subprocess.run([OPTIONS.write_image, "print.png", "2", "1", "1", "0102"], cwd=workdir,
                           check=True)
            env = dict(os.environ, LD_LIBRARY_PATH=OPTIONS.double_dir, QELO_DOUBLE_LOG="calls.log")
            for arguments in (["print.png"], ["print.png", "print.png"]):
                with self.subTest(arguments=arguments), open("/dev/full", "w") as full:
                    Path(workdir, "calls.log").unlink(missing_ok=True)
                    completed = run(arguments, workdir, env, stdout=full)
                    self.assertEqual(completed.returncode, 255)
                    self.assertEqual(completed.stderr, b"")
                    calls = Path(workdir, "calls.log").read_text().splitlines()
                    self.assertEqual(calls[-1], "PS_UninitQELO -> 0")
                    self.assertEqual(sum(line.startswith("PS_UninitQELO") for line in calls), 1)


def fingerprint_images(count, workdir):
    folder = Path(OPTIONS.data_dir) / "fvc2000_db2_b" if OPTIONS.data_dir else None
    if folder and folder.is_dir():
        return [str(path) for path in sorted(folder.glob("101_*.*"))[:count]]
    if not OPTIONS.synth_print:
        return []
    subprocess.run([OPTIONS.synth_print, "--seed", "7", "--impressions", str(count), "--output",
                    "finger"], cwd=workdir, check=True, stdout=subprocess.DEVNULL)
    return sorted(str(path) for path in Path(workdir).glob("finger*.png"))


class OurLibrary(unittest.TestCase):
    def setUp(self):
        with tempfile.TemporaryDirectory() as workdir:
            subprocess.run([OPTIONS.write_image, "print.png", "1", "1", "1", "80"], cwd=workdir,
                           check=True)
            probe = run(["print.png"], workdir)
        if probe.stdout == b"PS_InitQELO failed\n":
            self.skipTest("our template library is still the placeholder")

    def test_converts_real_prints_into_a_standard_record(self):
        for count in (1, 2):
            with self.subTest(images=count), tempfile.TemporaryDirectory() as workdir:
                images = fingerprint_images(count, workdir)
                if len(images) < count:
                    self.skipTest("no fingerprint images")
                completed = run(images, workdir)
                self.assertEqual(completed.stderr, b"")
                self.assertEqual(completed.returncode, 0, completed.stdout)
                self.assertRegex(completed.stdout.decode(), r"\A464d5200([0-9a-f]{2})*\n\Z")


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--double-dir", required=True)
    parser.add_argument("--write-image", required=True)
    parser.add_argument("--data-dir", default="")
    parser.add_argument("--synth-print", default="")
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
