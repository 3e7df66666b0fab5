#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs kryd-demo many times, each ending (menu item 0, or the end of the input)
while an untimed capture waits for a finger or a presence check runs, and fails
at the first run that reports a sanitizer finding, hangs, exits with another
status than 0, or leaves a JPEG file that is not whole or a temporary one.

    exit_stress.py --program PATH [--runs N] [--jobs N] [--timeout SECONDS]

Each run's input, finger delay and pauses between lines follow from its number,
so a failing run can be repeated.
"""
import argparse
import concurrent.futures
import os
import random
import subprocess
import sys
import tempfile
import time

# Menu inputs: what runs when the program is told to end.
INPUTS = [
    ["4", "1", "0"],         # untimed capture from a chosen scanner, then item 0
    ["5"],                   # untimed capture from any scanner, then the end of the input
    ["4", "2"],              # the same from the second scanner
    ["11"],                  # continuous presence check, then the end of the input
    ["11", "", "0"],         # presence check stopped by ENTER, then item 0
    ["5", "11"],             # a capture waits while the presence check runs
    ["4", "1", "10", "0"],   # a capture waits while a single presence check runs
]
# When the finger lands: never, so that the capture waits until the exit
# cancels it, or about when the menu's pause after starting an untimed capture
# (3 s) ends, so that the exit meets a capture saving its image.
FINGER_DELAYS = ["never", "never", "2980", "2995", "3000", "3005", "3020"]
REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
           "WARNING: ThreadSanitizer")


def whole_jpeg(path):
    with open(path, "rb") as image:
        data = image.read()
    return data.startswith(b"\xff\xd8\xff") and data.endswith(b"\xff\xd9")


def run_once(program, index, timeout):
    chooser = random.Random(index)
    lines = chooser.choice(INPUTS)
    delay = chooser.choice(FINGER_DELAYS)
    with tempfile.TemporaryDirectory(prefix="kryd-exit-") as workdir:
        scenario = os.path.join(workdir, "scenario.txt")
        with open(scenario, "w") as text:
            text.write(f"finger-delay {delay}\npresence 30 30\n")
        environment = dict(os.environ, KRYD_SCENARIO=scenario)
        process = subprocess.Popen([program], cwd=workdir, env=environment, stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        started = time.monotonic()
        try:
            for line in lines:
                time.sleep(chooser.uniform(0, 0.03))
                process.stdin.write((line + "\n").encode())
                process.stdin.flush()
            _, errors = process.communicate(timeout=timeout)  # closes the input
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            return f"run {index} ({lines}, finger-delay {delay}): no exit within {timeout} s"
        except BrokenPipeError:  # the program ended before reading all its input
            process.stdin = None
            _, errors = process.communicate(timeout=timeout)
        text = errors.decode(errors="replace")
        problem = None
        if any(report in text for report in REPORTS):
            problem = "sanitizer report:\n" + text
        elif process.returncode != 0:
            problem = f"exit status {process.returncode}:\n" + text
        else:
            # A capture saves under a temporary name and numbers the file once whole.
            broken = [name for name in os.listdir(workdir)
                      if name.endswith(".part") or
                      (name.endswith(".jpg") and not whole_jpeg(os.path.join(workdir, name)))]
            if broken:
                problem = f"image files not whole: {broken}"
        if problem:
            return f"run {index} ({lines}, finger-delay {delay}, " \
                   f"{time.monotonic() - started:.2f} s): {problem}"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--runs", type=int, default=300)
    # Runs mostly wait (the menu pauses 3 s after starting an untimed capture),
    # so several share a core.
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--timeout", type=float, default=30)
    options = parser.parse_args()
    options.program = os.path.abspath(options.program)
    started = time.monotonic()
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        for result in pool.map(lambda index: run_once(options.program, index, options.timeout),
                               range(options.runs)):
            if result:
                failures.append(result)
    print(f"{options.runs} runs in {time.monotonic() - started:.1f} s, {len(failures)} failed")
    for failure in failures[:5]:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
