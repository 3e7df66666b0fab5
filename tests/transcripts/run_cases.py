#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs black-box transcript cases against a real program.

Usage: run_cases.py --program PATH [--emulator COMMAND] [--var NAME=VALUE ...] [--timeout S]
                    CASE_OR_DIR...

A case file holds sections, each opened by a marker line `#--- NAME [ARG...]`:

  args         the command line, split as a POSIX shell splits words
  stdin        standard input, written at once and then closed
  file PATH    a file written into the working directory before the run
  setup        shell commands run in the working directory before the run
  env          NAME=VALUE lines added to the environment
  stdout       all of standard output, exactly
  stderr       all of standard error, exactly (absent: it must be empty)
  status       the exit status (absent: 0)
  files        the entries the run must leave behind in the working directory,
               one a line, beside those the case itself made (absent: none);
               `?NAME` is an entry the run may or may not leave
  contents PATH  the exact text of a file the run leaves in the working
               directory; PATH then counts as listed in files
  timeout      seconds before the run counts as hung (default --timeout)
  program DIR  run a copy of the program placed in DIR of the working directory
               (`.` for the directory itself), so that it finds only what the
               case puts beside it
  anywhere     a piece of standard output that another thread writes at a moment
               of its own: its first occurrence is taken out of the output before
               stdout is compared (one section per piece); with the marker
               flag `-optional` the piece may also be missing
  check        shell commands run in the working directory after the run, with
               its standard output on their standard input, for what the other
               sections cannot say; a non-zero status fails the case
  skip-on PLATFORM  the case is skipped on PLATFORM (`windows`); its text says why

A section's text is its lines with their newlines; the marker flag `-n` drops
the last newline, for output that does not end a line.
Placeholders {workdir}, {casedir}, {bindir}, {program} and every --var NAME are
replaced in args, env, setup and file texts, and in the expected stdout.

Each case runs in a fresh temporary working directory. The last line is the
summary "N passed, N failed, N skipped"; the exit status is 1 when any case failed.

A Windows program (a PROGRAM ending in .exe) runs under --emulator (wine, split as
a shell splits words), and the cases speak of it as of the Linux one:
- {kryd_library} is the scanner library's file name: kryd.dll, or libkryd.so;
- an env line LD_LIBRARY_PATH=DIR, which puts DIR's libraries first on Linux, runs
  a copy of the program in a folder of its own beside copies of DIR's DLLs, since
  Windows looks beside the program first (and knows no LD_LIBRARY_PATH);
- {program} in the expected stdout is the path as the program sees it (Z:\...);
- text is compared with CRLF line ends read as LF.
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

MARKER = "#--- "


def parse_case(text):
    sections = []
    current = None
    for line in text.splitlines(keepends=True):
        if line.startswith(MARKER):
            words = line[len(MARKER):].split()
            strip_eol = "-n" in words
            optional = "-optional" in words
            words = [w for w in words if w not in ("-n", "-optional")]
            current = {"name": words[0], "args": words[1:], "strip": strip_eol, "optional": optional,
                       "lines": []}
            sections.append(current)
        elif current is not None:
            current["lines"].append(line)
    for section in sections:
        body = "".join(section["lines"])
        if section["strip"] and body.endswith("\n"):
            body = body[:-1]
        section["body"] = body
    return sections


def substitute(text, variables):
    for name, value in variables.items():
        text = text.replace("{" + name + "}", value)
    return text


def visible(text):
    return text.replace("\\", "\\\\").replace("\r", "\\r").replace("\t", "\\t").replace("\n", "\\n\n")


def describe_difference(label, expected, actual):
    import difflib

    diff = difflib.unified_diff(
        visible(expected).splitlines(keepends=True),
        visible(actual).splitlines(keepends=True),
        fromfile="expected " + label,
        tofile="actual " + label,
    )
    return "".join(diff)


def list_entries(directory):
    return {str(p.relative_to(directory)) for p in Path(directory).rglob("*")}


class Platform:
    """Where the program runs: Linux, or Windows under an emulator."""

    def __init__(self, program, emulator):
        self.windows = program.lower().endswith(".exe")
        self.name = "windows" if self.windows else "linux"
        self.emulator = shlex.split(emulator) if emulator else []
        self.kryd_library = "kryd.dll" if self.windows else "libkryd.so"

    def command(self, program):
        return self.emulator + [program]

    def seen_path(self, program):
        """A Windows program's path as it sees it in argv[0]: under wine, on drive Z:."""
        if self.emulator:
            return "Z:" + str(Path(program).resolve()).replace("/", "\\")
        return program

    def text(self, data):
        text = data.decode(errors="replace")
        return text.replace("\r\n", "\n") if self.windows else text


def skip_reason(sections, platform):
    for section in sections:
        if section["name"] == "skip-on" and platform.name in section["args"]:
            return section["body"].strip() or "not for " + platform.name
    return None


def run_case(case_path, program, variables, default_timeout, platform):
    sections = parse_case(Path(case_path).read_text())
    names = [s["name"] for s in sections]
    known = {"args", "stdin", "file", "setup", "env", "stdout", "stderr", "status", "files", "timeout",
             "contents", "program", "anywhere", "check", "skip-on"}
    unknown = set(names) - known
    if unknown:
        return ["unknown sections: " + ", ".join(sorted(unknown))]

    def body(name, default=None):
        for section in sections:
            if section["name"] == name:
                return section["body"]
        return default

    workdir = tempfile.mkdtemp(prefix="transcript-")
    library_folder = None
    try:
        values = dict(variables)
        values.update(workdir=workdir, casedir=str(Path(case_path).resolve().parent),
                      bindir=str(Path(program).resolve().parent), program=program,
                      kryd_library=platform.kryd_library)
        for section in sections:
            if section["name"] == "file":
                target = Path(workdir) / section["args"][0]
                target.parent.mkdir(parents=True, exist_ok=True)
                target.write_text(substitute(section["body"], values))
        setup = body("setup")
        if setup:
            subprocess.run(["sh", "-e", "-c", substitute(setup, values)], cwd=workdir, check=True)
        run_program = program
        for section in sections:
            if section["name"] == "program":
                folder = Path(workdir) / (section["args"][0] if section["args"] else ".")
                folder.mkdir(parents=True, exist_ok=True)
                run_program = str(folder / Path(program).name)
                shutil.copy2(program, run_program)
        before = list_entries(workdir)

        env = dict(os.environ)
        for line in (body("env") or "").splitlines():
            if line.strip():
                key, _, value = line.partition("=")
                env[key.strip()] = substitute(value, values)
        if platform.windows and "LD_LIBRARY_PATH" in env:
            libraries = Path(env.pop("LD_LIBRARY_PATH"))
            library_folder = tempfile.mkdtemp(prefix="transcript-program-")
            for library in libraries.glob("*.dll"):
                shutil.copy2(library, library_folder)
            copy = str(Path(library_folder) / Path(run_program).name)
            shutil.copy2(run_program, copy)
            run_program = copy
        args = shlex.split(substitute(body("args", ""), values))
        timeout = float(body("timeout", str(default_timeout)).strip())
        stdin = body("stdin", "")

        try:
            completed = subprocess.run(platform.command(run_program) + args, input=stdin.encode(),
                                       cwd=workdir, env=env, capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return ["timed out after %g s" % timeout]

        failures = []
        stdout = platform.text(completed.stdout)
        stderr = platform.text(completed.stderr)
        if platform.windows:
            values["program"] = platform.seen_path(run_program)
        for section in sections:
            if section["name"] == "anywhere":
                piece = substitute(section["body"], values)
                if piece in stdout:
                    stdout = stdout.replace(piece, "", 1)
                elif not section["optional"]:
                    failures.append("missing anywhere in stdout: " + visible(piece))
        expected_stdout = body("stdout")
        if expected_stdout is not None:
            expected_stdout = substitute(expected_stdout, values)
        if expected_stdout is not None and stdout != expected_stdout:
            failures.append(describe_difference("stdout", expected_stdout, stdout))
        expected_stderr = body("stderr", "")
        if stderr != expected_stderr:
            failures.append(describe_difference("stderr", expected_stderr, stderr))
        expected_status = int(body("status", "0").strip())
        if completed.returncode != expected_status:
            failures.append("status: expected %d, got %d" % (expected_status, completed.returncode))
        listed = [line.strip() for line in (body("files") or "").splitlines() if line.strip()]
        expected_files = {name for name in listed if not name.startswith("?")}
        optional_files = {name[1:] for name in listed if name.startswith("?")}
        for section in sections:
            if section["name"] == "contents":
                name = section["args"][0]
                expected_files.add(name)
                path = Path(workdir) / name
                # Read as text: CRLF line ends come as LF.
                actual = path.read_text(errors="replace") if path.is_file() else "(no such file)\n"
                if actual != section["body"]:
                    failures.append(describe_difference(name, section["body"], actual))
        made = list_entries(workdir) - before
        if made - (optional_files - expected_files) != expected_files:
            failures.append("files left behind: expected %s, got %s"
                            % (sorted(expected_files), sorted(made)))
        check = body("check")
        if check:
            output = platform.text(completed.stdout).encode() if platform.windows else completed.stdout
            checked = subprocess.run(["sh", "-e", "-c", substitute(check, values)], cwd=workdir,
                                     input=output, capture_output=True)
            if checked.returncode != 0:
                failures.append("check failed with status %d:\n%s%s" % (
                    checked.returncode, checked.stdout.decode(errors="replace"),
                    checked.stderr.decode(errors="replace")))
        return failures
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
        if library_folder:
            shutil.rmtree(library_folder, ignore_errors=True)


def collect(paths):
    cases = []
    for path in paths:
        path = Path(path)
        cases.extend(sorted(path.rglob("*.case")) if path.is_dir() else [path])
    return cases


def main():
    parser = argparse.ArgumentParser(description="Runs black-box transcript cases.")
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", default="",
                        help="command that runs a Windows program here (wine)")
    parser.add_argument("--var", action="append", default=[], help="NAME=VALUE placeholder")
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("cases", nargs="+")
    options = parser.parse_args()

    platform = Platform(options.program, options.emulator)
    variables = dict(v.split("=", 1) for v in options.var)
    passed = failed = skipped = 0
    for case in collect(options.cases):
        reason = skip_reason(parse_case(Path(case).read_text()), platform)
        if reason:
            skipped += 1
            print("skip %s: %s" % (case, reason))
            continue
        failures = run_case(case, options.program, variables, options.timeout, platform)
        if failures:
            failed += 1
            print("FAIL %s" % case)
            for failure in failures:
                print(failure.rstrip("\n"))
        else:
            passed += 1
            print("ok   %s" % case)
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped) if skipped
          else "%d passed, %d failed" % (passed, failed))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
