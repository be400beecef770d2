#!/usr/bin/env python3
"""Instructions per call of one function in a benchmark's sweep, counted by
callgrind, with the growth from each argument to the next. Wall time on a
shared machine is too noisy to show how a cost grows; instruction counts
are not.

  scripts/bench_instructions.py BUILD/bench/propdynamics_bench \
      BM_LoosePropsUpdate 'PropDynamics::update(*' 25 50 100 200 400

Valgrind runs the binary with scripts/valgrind/hwy_timer.cpp preloaded (see
there why); it is compiled with the system's C++ compiler on each run. A
benchmark that draws runs on Mesa's softpipe: llvmpipe compiles its
shaders into instructions of the host's CPU at run time, which valgrind
may not decode. Such a benchmark needs a display (xvfb-run).
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile

PRELOAD_SOURCE = pathlib.Path(__file__).resolve().parent / "valgrind" / "hwy_timer.cpp"


def build_preload(folder):
    library = os.path.join(folder, "hwy_timer.so")
    subprocess.run(["c++", "-std=c++17", "-shared", "-fPIC", "-O2", "-o", library, str(PRELOAD_SOURCE)],
                   check=True)
    return library


def per_call(binary, bench, function, arg, preload):
    with tempfile.NamedTemporaryFile(suffix=".cg") as out:
        run = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out.name}",
                              "--collect-atstart=no", f"--toggle-collect={function}", binary,
                              f"--benchmark_filter=^{bench}/{arg}$", "--benchmark_min_time=0.05"],
                             env={**os.environ, "LD_PRELOAD": preload, "GALLIUM_DRIVER": "softpipe"}, capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"{bench}/{arg}: valgrind failed ({run.returncode}):\n{run.stderr[-3000:]}")
        tree = subprocess.run(["callgrind_annotate", "--threshold=100", "--inclusive=yes", "--tree=caller",
                               out.name], check=True, capture_output=True, text=True).stdout
    total = calls = 0
    for line in tree.splitlines():
        # The benchmark body calling the measured function, with its count.
        m = re.match(r"\s*([\d,]+) .*< .*::" + re.escape(bench) + r"\(benchmark::State&\) \(([\d,]+)x\)", line)
        if m:
            total, calls = (int(g.replace(",", "")) for g in m.groups())
            break
    if calls == 0:
        sys.exit(f"{bench}/{arg}: no call of {function} found")
    return total / calls


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    binary, bench, function, args = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    last = None
    with tempfile.TemporaryDirectory() as folder:
        preload = build_preload(folder)
        for arg in args:
            cost = per_call(binary, bench, function, arg, preload)
            growth = f"  x{cost / last:.2f}" if last else ""
            print(f"{bench}/{arg}: {cost:,.0f} instructions per call{growth}", flush=True)
            last = cost


if __name__ == "__main__":
    main()
