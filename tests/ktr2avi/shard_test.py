#!/usr/bin/env python3
"""ktr2avi as a worker of a scheduler: shards 0..N-1 of a tree of recordings
cover each recording exactly once, the same recordings go to the same shard
from a shuffled --files-from list, odd names come through a list (spaces, a
newline with -0, GBK bytes), a worker killed mid-shard and run again with
--skip-existing gives the outputs of one clean run, and merged reports equal
one worker's report over the whole tree.    shard_test.py KTR2AVI"""
import filecmp
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from checks import check, finish
from encoders import X264  # noqa: E402

KTR2AVI = os.path.abspath(sys.argv[1])


def run(*args, **kwargs):
    return subprocess.run([os.fsencode(KTR2AVI), *[a if isinstance(a, bytes) else os.fsencode(a) for a in args]],
                          capture_output=True, **kwargs)


def report(path):
    return json.load(open(path))


def comparable(entries):
    """A report's recordings without what differs from run to run (times)."""
    return sorted(({k: v for k, v in e.items() if k != "seconds"} for e in entries), key=lambda e: e["source"])


with tempfile.TemporaryDirectory() as work:
    work = os.fsencode(work)
    src = os.path.join(work, b"src")
    clip = os.path.join(work, b"clip.h264")
    subprocess.run(["ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-t", "1",
                    "-pix_fmt", "yuv420p", *X264, "-g", "25", "-f", "h264", clip], check=True)
    names = [b"a.ktr", b"b c.ktr", b"cam 1/0412.ktr", b"cam 1/0413.ktr", b"cam2/x.KTR",
             "通道 03.ktr".encode("gbk"), b"deep/er/one.ktr", b"deep/er/two.ktr"]
    names += [b"many/%02d.ktr" % i for i in range(16)]
    for name in names:
        path = os.path.join(src, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copy(clip, path)
    every = sorted(names)

    def probed(*args, cwd=None):
        """The recordings a --probe run read, as their paths' bytes (from its lines)."""
        done = run("--probe", *args, cwd=cwd)
        if done.returncode != 0:
            return None
        return sorted(line.split(b": bare stream")[0] for line in done.stdout.splitlines() if b": bare stream" in line)

    def shard_sources(shard):
        return sorted(os.path.relpath(p, src) for p in probed("-r", "--shard", shard, src) or [])

    # Shards cover every recording exactly once, for N = 1, 3, 7.
    for n in (1, 3, 7):
        seen = []
        for k in range(n):
            seen += shard_sources(f"{k}/{n}")
        check(sorted(seen) == every, f"{n} shards cover the {len(every)} recordings exactly once")

    # The same split from a shuffled list of the same relative paths.
    listed = list(names)
    random.Random(7).shuffle(listed)
    listing = os.path.join(work, b"list.txt")
    open(listing, "wb").write(b"".join(n + b"\n" for n in listed))
    same = True
    for k in range(3):
        from_list = probed("--shard", f"{k}/3", "--files-from", listing, cwd=src)
        same = same and from_list is not None and shard_sources(f"{k}/3") == from_list
    check(same, "a shuffled --files-from list splits as the tree does")

    # Odd names through a list: a newline in a name (with -0), spaces, GBK bytes; and a missing entry.
    odd = os.path.join(work, b"odd")
    os.makedirs(odd)
    odd_names = [b"new\nline.ktr", b"two  spaces .ktr", "录像 一.ktr".encode("gbk")]
    for name in odd_names:
        shutil.copy(clip, os.path.join(odd, name))
    nul_list = os.path.join(work, b"odd.list")
    open(nul_list, "wb").write(b"\0".join(os.path.join(odd, n) for n in odd_names) + b"\0")
    out = os.path.join(work, b"odd.json")
    done = run("-0", "--files-from", "-", "--json", out, input=open(nul_list, "rb").read())
    converted = [n for n in odd_names if os.path.isfile(os.path.join(odd, n[:-4] + b".avi"))]
    check(done.returncode == 0 and converted == odd_names, f"-0 --files-from - converts odd names: {converted}")
    check(report(out)["totals"]["converted"] == 3, "the report counts them")
    missing = run("--files-from", "-", input=os.path.join(odd, b"gone.ktr") + b"\n" + os.path.join(odd, odd_names[1]) + b"\n")
    check(missing.returncode == 1 and b"gone.ktr" in missing.stderr and b"1 converted" in missing.stdout,
          "a listed recording that is missing fails on its own, the rest converts")

    # Reports that add up: three shards merged equal one run over the tree.
    whole = os.path.join(work, b"whole.json")
    run("-r", "-o", os.path.join(work, b"out-whole"), "--json", whole, src)
    parts = []
    for k in range(3):
        part = os.path.join(work, b"part%d.json" % k)
        run("-r", "-o", os.path.join(work, b"out-whole"), "--shard", f"{k}/3", "--json", part, src)
        parts.append(part)
        check(report(part)["shard"] == f"{k}/3", f"report {k} names its shard")
    merged = os.path.join(work, b"merged.json")
    done = run("--merge-reports", merged, *parts)
    m = report(merged) if done.returncode == 0 else {"recordings": [], "totals": {}}
    w = report(whole)
    # The shards ran after the whole run: each recording's AVI was written again, the same.
    check(comparable(m["recordings"]) == comparable(w["recordings"]) and m["totals"] == w["totals"]
          and sorted(m["shards"]) == ["0/3", "1/3", "2/3"] and m["failures"] == [],
          f"merged reports equal the whole run's: totals {m['totals']}")

    # A worker killed mid-shard (SIGKILL: nothing can clean up), run again
    # with --skip-existing: the same outputs as one clean run, nothing left over.
    # Its fourth recording is a FIFO that no one opens for writing: once the
    # third AVI is in place the worker waits to open it, and is killed there,
    # however fast the machine.
    big = os.path.join(work, b"big")
    os.makedirs(big)
    one = open(clip, "rb").read()
    recordings = [os.path.join(big, b"r%d.ktr" % i) for i in range(6)]
    for path in recordings:
        open(path, "wb").write(one * 60)
    clean_out, rerun_out = os.path.join(work, b"clean"), os.path.join(work, b"rerun")
    run("-j", "1", "-o", clean_out, big)
    os.remove(recordings[3])
    os.mkfifo(recordings[3])
    worker = subprocess.Popen([os.fsencode(KTR2AVI), b"-j", b"1", b"-o", rerun_out, *recordings],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not os.path.exists(os.path.join(rerun_out, b"r2.avi")) and worker.poll() is None:
        time.sleep(0.002)
    worker.send_signal(signal.SIGKILL)
    worker.wait()
    os.remove(recordings[3])
    open(recordings[3], "wb").write(one * 60)
    left_mid = sorted(os.listdir(rerun_out)) if os.path.isdir(rerun_out) else []
    again = run("-j", "1", "--skip-existing", "-o", rerun_out, big)
    finished = sorted(os.listdir(rerun_out))
    check(left_mid == [b"r0.avi", b"r1.avi", b"r2.avi"], f"the worker was killed mid-shard: {left_mid}")
    check(again.returncode == 0 and finished == sorted(os.listdir(clean_out)),
          f"the rerun finishes the shard and leaves nothing over: {finished}")
    check(all(filecmp.cmp(os.path.join(clean_out, n), os.path.join(rerun_out, n), shallow=False) for n in finished),
          "every AVI is the clean run's, byte for byte")

    # Usage errors.
    check(run("--shard", "3/3", src).returncode == 2 and run("--shard", "x", src).returncode == 2,
          "a shard outside 0..N-1 is a usage error")

finish()
