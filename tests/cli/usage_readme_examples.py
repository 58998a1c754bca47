#!/usr/bin/env python3
"""Runs every example of the README (the lines starting with "$ " in its code blocks) from the
source folder, with build/src/ standing for the programs under test and /tmp/ for a folder of
this run, and compares what each prints with the lines shown after it.

usage: usage_readme_examples.py --readme README.md --root SOURCE --cli TARVO_CLI [--tarvo TARVO]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile


def examples(readme):
    """(command, expected output lines) for each "$ " line inside a code block."""
    found = []
    inside = False
    current = None
    for line in open(readme, encoding="utf-8").read().splitlines():
        if line.startswith("```"):
            inside = not inside
            current = None
        elif inside and line.startswith("$ "):
            current = [line[2:], []]
            found.append(current)
        elif current is not None and line:
            current[1].append(line)
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readme", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--tarvo")
    args = parser.parse_args()
    cases = examples(args.readme)
    if not cases:
        print("FAIL: the README shows no example")
        return 1
    failures = 0
    with tempfile.TemporaryDirectory(prefix="tarvo-readme-") as tmp:
        env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=os.path.join(tmp, ".config"),
                   XDG_RUNTIME_DIR=tmp, QT_QPA_PLATFORM="offscreen")
        for command, expected in cases:
            run = command.replace("/tmp/", tmp + "/")
            desktop = re.compile(r"build/src/tarvo(?![-\w])")
            if desktop.search(run):
                if not args.tarvo:
                    print("skipped (no desktop program built): " + command)
                    continue
                # The desktop program shows its window for a moment and checks it drew the file.
                run = desktop.sub(lambda _: args.tarvo + " --smoke-test", run)
            run = run.replace("build/src/tarvo-cli", args.cli)
            result = subprocess.run(["bash", "-o", "pipefail", "-c", run], cwd=args.root, env=env,
                                    capture_output=True, text=True, timeout=120)
            printed = result.stdout.splitlines()
            if result.returncode != 0 or printed != expected:
                failures += 1
                print("FAIL: " + command)
                print("  exit status %d, standard error: %s" % (result.returncode, result.stderr.strip()))
                if printed != expected:
                    print("  printed:  %r\n  expected: %r" % (printed, expected))
            else:
                print("ok: " + command)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
