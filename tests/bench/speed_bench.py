#!/usr/bin/env python3
"""Benchmark (not a test): our conversion against a buffered copy and against
ffmpeg's remux (-c copy), for AVI, MP4 and Matroska, side by side in one run.

Each job starts after a sync and is timed up to the sync that puts its output
on disk; the jobs alternate (every job in every place of the order in turn)
and the figures are medians. For each job also its user and kernel time (the
child's own, from wait4) and, from one extra run under strace, its write
calls per GB written. Then 1,000 small recordings through the entry points
against copying them, alternating the same way.

  speed_bench.py stream WORK CONVERT_BENCH RUNS RECORDING
  speed_bench.py many WORK MANY_FILES_BENCH RUNS RECORDING   (the small ones are its first 1.4 MB)
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

WRITE_CALLS = "write,pwrite64,pwritev,pwritev2,writev"
FORMATS = ["avi", "mp4", "mkv"]


def timed(command):
    """Seconds from a sync to the sync after the command, its user and kernel seconds and its peak memory in MB."""
    os.sync()
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    os.sync()
    seconds = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(command)}")
    return seconds, usage.ru_utime, usage.ru_stime, usage.ru_maxrss / 1024


def write_calls(command, written_path, log):
    """Write calls per GB written, from one run under strace."""
    subprocess.run(["strace", "-f", "-c", "-e", f"trace={WRITE_CALLS}", "-o", log] + command,
                   stdout=subprocess.DEVNULL, check=True)
    calls = 0
    with open(log) as said:
        for line in said:
            fields = line.split()
            if len(fields) >= 5 and fields[-1] in WRITE_CALLS.split(","):
                calls += int(fields[3])
    return calls / (written_bytes(written_path) / 1e9)


def written_bytes(path):
    if os.path.isdir(path):
        return sum(os.path.getsize(os.path.join(path, name)) for name in os.listdir(path))
    return os.path.getsize(path)


def alternate(jobs, runs, before_each):
    """Runs every job RUNS times, each job in each place of the order in turn; medians per job."""
    figures = {name: [] for name in jobs}
    names = list(jobs)
    for run in range(runs):
        shift = run % len(names)
        for name in names[shift:] + names[:shift]:
            before_each(name)
            figures[name].append(timed(jobs[name]))
    return {name: tuple(statistics.median(f[i] for f in runs_of) for i in range(3)) + (max(f[3] for f in runs_of),)
            for name, runs_of in figures.items()}


def line(label, figure, size, calls):
    seconds, user, kernel, peak = figure
    return (f"  {label:<14} {seconds:6.3f} s {size / 1048576 / seconds:7.0f} MB/s   user {user:6.3f} s  kernel {kernel:6.3f} s"
            f"   {calls:8.0f} write calls/GB   peak {peak:5.1f} MB")


def stream(work, convert, path, runs):
    size = os.path.getsize(path)
    jobs = {"copy": ["dd", f"if={path}", f"of={work}/copy.bin", "bs=1M", "status=none"],
            # The same copy into space reserved for it first, as our writer reserves it ahead: for comparison.
            "copy reserved": ["sh", "-c", f": > {work}/copy-reserved.bin && fallocate -n -l {size} {work}/copy-reserved.bin && "
                              f"dd if={path} of={work}/copy-reserved.bin bs=1M conv=notrunc status=none"]}
    written = {"copy": f"{work}/copy.bin", "copy reserved": f"{work}/copy-reserved.bin"}
    for f in FORMATS:
        jobs[f"ours {f}"] = [convert, path, f"{work}/out.{f}", f]
        written[f"ours {f}"] = f"{work}/out.{f}"
        # ffmpeg writes no Matroska from a bare stream whose pictures it leaves unstamped ("unknown timestamp"):
        # they are given stamps in order.
        stamps = ["-bsf:v", "setts=ts=N/TB_OUT/25"] if f == "mkv" and path.endswith((".h264", ".hevc")) else []
        jobs[f"ffmpeg {f}"] = (["ffmpeg", "-nostdin", "-y", "-v", "error", "-i", path, "-c", "copy"] + stamps +
                               [f"{work}/ffmpeg.{f}"])
        written[f"ffmpeg {f}"] = f"{work}/ffmpeg.{f}"

    def remove_outputs(_=None):
        for output in written.values():
            if os.path.exists(output):
                os.remove(output)

    subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)  # a warm cache for every job
    medians = alternate(jobs, runs, remove_outputs)
    calls = {}
    for name, command in jobs.items():
        remove_outputs()
        calls[name] = write_calls(command, written[name], f"{work}/strace.log")
    remove_outputs()
    print(f"== {os.path.basename(path)}: {size / 1048576:.0f} MB, medians of {runs} alternating runs")
    copy = medians["copy"][0]
    print(line("buffered copy", medians["copy"], size, calls["copy"]))
    print(line("copy reserved", medians["copy reserved"], size, calls["copy reserved"]))
    for f in FORMATS:
        ours, remux = medians[f"ours {f}"], medians[f"ffmpeg {f}"]
        print(line(f"ours {f}", ours, size, calls[f"ours {f}"]))
        print(line(f"ffmpeg {f}", remux, size, calls[f"ffmpeg {f}"]))
        print(f"  {f}: ours / copy {ours[0] / copy:.2f} (goal at most 1.1), ffmpeg / ours {remux[0] / ours[0]:.2f}"
              f" (goal at least 2.5); ours / reserved copy {ours[0] / medians['copy reserved'][0]:.2f}")
    sys.stdout.flush()


def many_files(work, many_bench, source_path, runs, count=1000, size=1400000):
    many = os.path.join(work, "many-1.4MB")
    source = os.path.join(many, "src")
    if not os.path.isdir(source):
        os.makedirs(source)
        with open(source_path, "rb") as stream_file:
            one = stream_file.read(size)
        for i in range(count):
            with open(os.path.join(source, f"{i}.ktr"), "wb") as recording:
                recording.write(one)
    subprocess.run(f"cat {source}/* > /dev/null", shell=True, check=True)
    jobs = {"ours": [many_bench, source, os.path.join(many, "ours"), str(count)],
            "copy": [many_bench, source, os.path.join(many, "copy"), str(count), "copy"],
            "copy reserved": [many_bench, source, os.path.join(many, "copy reserved"), str(count), "copy-reserved"]}

    def fresh(name):
        for folder in jobs:
            shutil.rmtree(os.path.join(many, folder), ignore_errors=True)
        os.makedirs(os.path.join(many, name))

    medians = alternate(jobs, runs, fresh)
    calls = {}
    for name, command in jobs.items():
        fresh(name)
        calls[name] = write_calls(command, os.path.join(many, name), f"{work}/strace.log")
    print(f"== {count:,} recordings of {size / 1e6:.1f} MB through the entry points, medians of {runs} alternating runs")
    print(line("copying them", medians["copy"], count * size, calls["copy"]))
    print(line("copy reserved", medians["copy reserved"], count * size, calls["copy reserved"]))
    print(line("ours avi", medians["ours"], count * size, calls["ours"]))
    ours, copy = medians["ours"][0], medians["copy"][0]
    print(f"  ours / copy {ours / copy:.2f} (goal at most 1.2); a file's own cost above its copy {(ours - copy) / count * 1000:.3f} ms"
          f" (goal under 0.2); ours / reserved copy {ours / medians['copy reserved'][0]:.2f}")


def main():
    what, work, program, runs, recording = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
    if what == "stream":
        stream(work, program, recording, runs)
    else:
        many_files(work, program, recording, runs)


if __name__ == "__main__":
    main()
