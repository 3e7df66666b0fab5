#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that two builds of qelo-cli give the same template for every image.

Usage: compare_templates.py --reference QELO_CLI --program QELO_CLI [--emulator COMMAND]
                            [--data-dir DIR] [--jobs N]

Runs both programs once per image file of every folder in the data folder (by default
../shared/data seen from the repository) and compares their output byte for byte: a
build whose template library takes its portable paths (preset `portable`) against one
that takes its SSE2 paths, or the Windows build under wine against the Linux build.
A Windows program (ending in .exe) runs under --emulator, and its CRLF line end is read
as LF; nothing else may differ, exit status included.

The last line is "N passed, N failed"; the exit status is 1 when any image differs. When
the data folder is absent it says so and exits with 0.
"""

import argparse
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

IMAGE_SUFFIXES = {".png", ".jpg", ".jpeg", ".bmp", ".tga", ".pgm", ".ppm", ".tif", ".tiff"}


def command_for(program, emulator):
    if program.lower().endswith(".exe"):
        return shlex.split(emulator) + [program]
    return [program]


def run(command, image):
    completed = subprocess.run(command + [str(image)], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=300)
    return (completed.returncode, completed.stdout.replace(b"\r\n", b"\n"), completed.stderr)


def main():
    repository = Path(__file__).resolve().parents[2]
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reference", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--data-dir", default=str(repository.parent / "shared" / "data"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    options = parser.parse_args()

    data = Path(options.data_dir)
    images = sorted(path for folder in sorted(data.glob("*/")) if folder.is_dir()
                    for path in folder.iterdir() if path.suffix.lower() in IMAGE_SUFFIXES)
    if not images:
        print("compare_templates: no images in %s: skipped" % data)
        return 0

    reference = command_for(options.reference, options.emulator)
    program = command_for(options.program, options.emulator)

    def compare(image):
        return image, run(reference, image), run(program, image)

    passed = failed = 0
    with ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for image, expected, actual in pool.map(compare, images):
            if expected == actual and expected[0] == 0:
                passed += 1
            else:
                failed += 1
                print("DIFFERENT %s\n  %s: status %d, %r\n  %s: status %d, %r" % (
                    image, options.reference, expected[0], expected[1][:80] + expected[2][:80],
                    options.program, actual[0], actual[1][:80] + actual[2][:80]))
    print("templates of %s and %s over %s:" % (options.reference, options.program, data))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
