#!/usr/bin/env python3
"""The page of --timeline at any span: over three years, over one day, and
a day whose recordings overlap. At most a dozen labelled ticks, none drawn
over another, labelled by the hour, the day, the month or the year; an
overlap drawn as one; a recording that cannot be read marked on its row
where its name puts it; lengths in hours and minutes; "1 channel".
    timeline_test.py KTR2AVI"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from checks import check, finish
from encoders import X264

KTR2AVI = sys.argv[1]


def page_of(folder, page):
    result = subprocess.run([KTR2AVI, "--timeline", page, folder], capture_output=True, text=True)
    return result.returncode, open(page, encoding="utf-8").read() if os.path.exists(page) else ""


def ticks(html):
    """The axis' labels and where they stand."""
    return [(float(x), label) for x, label in re.findall(r'<text x="([\d.]+)" y="\d+" text-anchor="middle" fill="#444">([^<]+)</text>', html)]


with tempfile.TemporaryDirectory() as work:
    minute = os.path.join(work, "minute.ts")
    subprocess.run(["ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-t", "60",
                    "-pix_fmt", "yuv420p", *X264, "-g", "25", "-f", "mpegts", minute], check=True)
    archives = {
        "years": [f"cam_{y}{m:02d}15_120000.ktr" for y in (2022, 2023, 2024) for m in (1, 4, 7, 10)],
        "day": [f"{c}_20240301_{h:02d}{30 if c == 'yard' else 0:02d}00.ktr" for c in ("door", "yard") for h in (8, 9, 10, 13, 14)],
        "overlap": ["gate_20240301_100000.ktr", "gate_20240301_100030.ktr", "gate_20240301_102000.ktr"],
        # Motion clips minutes apart among years: dozens of gaps a pixel wide on an axis of years.
        "clips": [f"cam_20230301_{h:02d}{m:02d}00.ktr" for h in (8, 9) for m in range(0, 60, 3)] +
                 [f"cam_20250301_{h:02d}{m:02d}00.ktr" for h in (8,) for m in range(0, 60, 4)],
    }
    pages = {}
    for name, files in archives.items():
        folder = os.path.join(work, name)
        os.makedirs(folder)
        for f in files:
            shutil.copy(minute, os.path.join(folder, f))
        if name == "years":
            open(os.path.join(folder, "cam_20230601_120000.ktr"), "wb").write(os.urandom(100000))
        code, html = page_of(folder, os.path.join(work, name + ".html"))
        pages[name] = html
        axis = ticks(html)
        xs = [x for x, _ in axis]
        check(2 <= len(axis) <= 12 and all(b - a >= 60 for a, b in zip(xs, xs[1:])),
              f"{name}: {len(axis)} ticks, none over another: {[label for _, label in axis]}")
    # Labels under the bands (gaps, overlaps) never lie over each other; the rest is in the bands' tooltips.
    for name, html in pages.items():
        placed = [(float(x), int(y), len(text)) for x, y, text in
                  re.findall(r'<text x="([\d.]+)" y="(\d+)" text-anchor="middle" fill="#(?:b03030|a06000)" '
                             r'font-size="10">([^<]+)</text>', html)]
        clashes = [(a, b) for i, a in enumerate(placed) for b in placed[i + 1:]
                   if a[1] == b[1] and abs(a[0] - b[0]) < 3.0 * (a[2] + b[2])]
        check(not clashes, f"{name}: {len(placed)} labels of gaps and overlaps, none over another: {clashes[:2]}")
    check(pages["clips"].count("<title>gap of") > 30, "the clips' gaps are each drawn, with a tooltip")
    years = [label for _, label in ticks(pages["years"])]
    check(all(re.fullmatch(r"\d{4}(-\d\d)?", label) for label in years) and "2022-01" in years[:1] + years,
          f"three years: labelled by month or year: {years}")
    day = [label for _, label in ticks(pages["day"])]
    check(day[0] == "2024-03-01 08:00" and all(re.fullmatch(r"\d\d:\d\d", label) for label in day[1:]),
          f"one day: by the hour, the date at the first: {day}")
    check("<title>not read: cam_20230601_120000.ktr: not a recording" in pages["years"],
          "a recording that cannot be read is marked on its row where its name puts it")
    check("overlap of 30.0 s from 2024-03-01 10:00:30.000" in pages["overlap"] and "<td>1</td><td>3</td>" in pages["overlap"],
          "an overlap is drawn as one, and counted")
    check("<td>1 min 30 s</td>" not in pages["overlap"] and "<td>2 min 30 s</td>" in pages["overlap"],
          "the time recorded counts an overlap once, in minutes and seconds")
    check("1 channel from" in pages["overlap"] and "2 channels from" in pages["day"], "\"1 channel\", \"2 channels\"")
    check("<td>12 min 0 s</td>" in pages["years"] and "0.20" not in pages["years"], "hours recorded as a person writes them")

finish()
