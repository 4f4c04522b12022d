#!/usr/bin/env python3
"""A benchmark keeps what it writes inside its build folder.

Usage: check_bench_files.py BENCHMARK [ARGUMENT...]

Runs the benchmark with a home and a temporary folder of its own and no XDG
folders set, and fails when anything appears in either: the benchmarks must
point their temporary, settings and state folders into the build folder
themselves (bench/main/BenchEnvironment.h), as the tests do.
"""

import os
import subprocess
import sys
import tempfile


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as outside:
        home = os.path.join(outside, "home")
        tmp = os.path.join(outside, "tmp")
        os.mkdir(home)
        os.mkdir(tmp)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env["HOME"] = home
        env["TMPDIR"] = tmp
        run = subprocess.run(sys.argv[1:], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(run.stdout, end="")
        if run.returncode != 0:
            print(f"the benchmark failed with exit code {run.returncode}")
            return 1
        left = []
        for where in (home, tmp):
            for root, dirs, files in os.walk(where):
                left += [os.path.relpath(os.path.join(root, n), outside) for n in dirs + files]
        if left:
            print("the benchmark left files outside its build folder:\n  " + "\n  ".join(sorted(left)))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
