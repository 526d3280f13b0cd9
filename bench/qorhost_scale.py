#!/usr/bin/env python3
"""Peak memory and time of the host program against the number of scan objects in a policy.

Writes policies of N scan objects and of N empty objects ({}), runs the host program on each,
pinned to one core, under /usr/bin/time -v, and prints wall time, CPU time and peak resident
memory, with the cost per 1,000 objects so that a cost that does not grow linearly shows. With
--before, a second build (a folder holding bin/qorhost and modules/, such as a copy of
build/release made before a change) runs on each policy right before the current one, so that
both meet the same load.

Usage: bench/qorhost_scale.py [--build build/release] [--before DIR] [--core 0]
                              [--sizes 1000,10000,200000] [--shapes scan,empty]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

SCAN_OBJECT = '{"enabled": true, "type": 3, "path": "C:\\\\Data\\\\Share %06d", "recursive": true}'


def write_policy(path, count, shape):
    with open(path, "w") as out:
        out.write('{"enabled": {"QXPOLV_Val": true, "QXPOLV_Mnd": true, "QXPOLV_ValLck": false}, '
                  '"scanScope": {"QXPOLV_Val": [')
        for n in range(count):
            if n:
                out.write(", ")
            out.write(SCAN_OBJECT % n if shape == "scan" else "{}")
        out.write('], "QXPOLV_Mnd": false, "QXPOLV_ValLck": false}}\n')


def seconds(text):
    value = 0.0
    for part in text.split(":"):
        value = value * 60 + float(part)
    return value


def run(build, policy, core):
    command = ["taskset", "-c", str(core), "/usr/bin/time", "-v",
               os.path.join(build, "bin", "qorhost"), os.path.join(build, "modules"), policy]
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    report = done.stderr
    field = lambda name: re.search(re.escape(name) + r".*?: (\S+)$", report, re.M).group(1)
    status = int(field("Exit status"))
    return {"status": status, "wall": seconds(field("Elapsed (wall clock) time")),
            "cpu": float(field("User time (seconds)")) + float(field("System time (seconds)")),
            "rss_mb": int(field("Maximum resident set size (kbytes)")) / 1024.0}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--before")
    parser.add_argument("--core", type=int, default=0)
    parser.add_argument("--sizes", default="1000,10000,200000")
    parser.add_argument("--shapes", default="scan,empty")
    args = parser.parse_args()
    builds = ([("before", args.before)] if args.before else []) + [("after" if args.before else "this", args.build)]
    print("| shape | N | build | exit | wall s | CPU s | peak RSS MB | CPU ms / 1,000 | RSS KB / object |")
    print("|---|---:|---|---:|---:|---:|---:|---:|---:|")
    failed = False
    with tempfile.TemporaryDirectory() as folder:
        for shape in args.shapes.split(","):
            for count in (int(size) for size in args.sizes.split(",")):
                policy = os.path.join(folder, "%s_%d.json" % (shape, count))
                write_policy(policy, count, shape)
                for name, build in builds:
                    result = run(build, policy, args.core)
                    failed = failed or result["status"] != 0
                    print("| %s | %d | %s | %d | %.2f | %.2f | %.0f | %.1f | %.2f |" % (
                        shape, count, name, result["status"], result["wall"], result["cpu"], result["rss_mb"],
                        result["cpu"] * 1000 * 1000 / count, result["rss_mb"] * 1024 / count), flush=True)
                os.remove(policy)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
