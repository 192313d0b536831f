#!/usr/bin/env python3
"""ktr2avi --join on a test-side archive: segments in a recorder's framing
(make_recorder_segment: the wall clock, and sound with a click at each whole
second of the time of day) and transport streams from ffmpeg whose time is
only in their names. Every output is read by ffmpeg (each picture decoded
once, at its place counted from the output's first picture, within one
picture; each click within 45 ms of its place; no decoder error) and by
GStreamer (every picture); the joined MP4 plays to its end in Chromium and
Firefox. Also: windows (MP4 from the exact picture, AVI and Matroska from the
key picture before), shuffled listings, overlaps, bad times, an unreadable
segment, --probe, --clock-offset, shards by channel, and gaps inside one
recording.
  join_test.py KTR2AVI MAKE_RECORDER_SEGMENT"""
import calendar
import filecmp
import json
import math
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "players"))
from checks import check, finish  # noqa: E402
from encoders import X264, x265  # noqa: E402
from formats_test import browser_plays, ffmpeg, run  # noqa: E402
from players import gstreamer_pictures  # noqa: E402
from presented import clicks_in, decoded_sound, decoder_errors, report_disagrees, shown_times, video_packets  # noqa: E402

KTR2AVI = os.path.abspath(sys.argv[1])
SEGMENT = os.path.abspath(sys.argv[2])
KNOWN = os.path.abspath(sys.argv[3])  # make_known_framing: a widely sold recorder's framing
PICTURE = 0.04  # 25 fps
T0 = calendar.timegm((2023, 11, 14, 22, 10, 0))  # the archive's times of day count from 22:10:00


def ktr2avi(*args):
    return run(KTR2AVI, *args)


def stream(path, size, seconds=10):
    """An H.264 stream with a delimiter before each picture and a key picture each second."""
    ffmpeg("-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25", "-t", str(seconds), "-pix_fmt", "yuv420p",
           *X264, "-g", "25", "-bf", "0", "-bsf:v", "h264_metadata=aud=insert", "-f", "h264", str(path))


def segment(video, start, out, *extra):
    result = run(SEGMENT, str(video), "25", f"{start:.3f}", str(out), *extra)
    assert result.returncode == 0, result.stderr


def clicks(path):
    """Where the sound's clicks begin (seconds), as ffmpeg presents it."""
    return clicks_in(decoded_sound(path))


def hum_changes(path):
    """Where the hum under the clicks changes to another that holds (seconds, and its frequency): zero
    crossings of each tenth of a second without a click, counted as Hz to the hundred; a new hum counts
    from the first of three tenths in a row that hear it."""
    samples = decoded_sound(path)
    values = memoryview(samples).cast("h") if len(samples) >= 2 else []
    heard = []
    for start in range(0, len(values) - 800, 800):
        piece = values[start:start + 800]
        if max(abs(v) for v in piece) > 10000:
            continue  # a click
        crossings = sum(1 for a, b in zip(piece, piece[1:]) if (a < 0) != (b < 0))
        heard.append((start / 8000, round(crossings * 5 / 100) * 100))
    changes, hum = [], None
    for i in range(len(heard) - 2):
        hz = heard[i][1]
        if hz != hum and heard[i + 1][1] == hz and heard[i + 2][1] == hz:
            if hum is not None:
                changes.append((heard[i][0], hz))
            hum = hz
    return changes


def within(actual, expected, tolerance):
    """Every expected time has its own actual one within the tolerance, and nothing more."""
    return len(actual) == len(expected) and all(abs(a - e) <= tolerance for a, e in zip(sorted(actual), sorted(expected)))


def pictures_of(spans):
    """The times of day of the pictures of (start, first, count) runs."""
    return [start + i * PICTURE for start, first, count in spans for i in range(first, first + count)]


def clicks_of(spans):
    """The whole seconds of the time of day within (from, to) spans of sound."""
    out = []
    for begin, end in spans:
        second = int(begin) + (begin != int(begin))
        while second < end - 0.01:
            out.append(float(second))
            second += 1
    return out


def main():
    work = pathlib.Path(tempfile.mkdtemp())
    os.chmod(work, 0o755)
    try:
        small, big = work / "small.h264", work / "big.h264"
        stream(small, "640x360")
        stream(big, "1280x720")
        # One folder, two channels. ch03: gaps of 0.5 s, 20 s and 2 minutes,
        # 640x360 then 1280x720, and a last segment that overlaps 3 s.
        archive = work / "archive"
        archive.mkdir()
        ch03 = [(0.5, small), (11.0, small), (41.0, big), (171.0, big), (178.0, small)]
        for start, video in ch03:
            name = f"ch03_20231114_22{10 + int(start) // 60:02d}{int(start) % 60:02d}.ktr"
            segment(video, T0 + start, archive / name)
        for start in (0.0, 10.0):
            segment(small, T0 + start, archive / f"CH04-2023-11-14-22-10-{int(start):02d}.ktr")
        # A channel in a folder of its own, named out of time order.
        cam7 = work / "cam7"
        cam7.mkdir()
        segment(small, T0 + 60, cam7 / "0001.ktr")
        segment(small, T0 + 30, cam7 / "0002.ktr")
        # Transport streams whose time of day is only in their names, AAC with a click at each whole second.
        tsnames = work / "tsnames"
        tsnames.mkdir()
        for name in ("2023-11-14_22-30-00.ktr", "2023-11-14_22-30-12.ktr"):
            ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
                   "aevalsrc=if(lt(mod(t\\,1)\\,0.01)\\,0.8*sin(2*PI*1000*t)\\,0.02*sin(2*PI*200*t)):s=48000",
                   "-t", "10", "-pix_fmt", "yuv420p", *X264, "-g", "25", "-bf", "0", "-c:a", "aac",
                   "-f", "mpegts", str(tsnames / name))

        # What each joined output must hold. ch03's segment that overlaps the
        # one before keeps all its pictures in an output of its own, beside it.
        ch03_pictures = pictures_of([(0.5, 0, 250), (11.0, 0, 250), (41.0, 0, 250), (171.0, 0, 250)])
        ch03_sound = [(0.5, 10.5), (11.0, 21.0), (41.0, 51.0), (171.0, 181.0)]
        expected = {
            "ch03": (0.5, ch03_pictures, clicks_of(ch03_sound)),
            "ch03 beside": (178.0, pictures_of([(178.0, 0, 250)]), clicks_of([(178.0, 188.0)])),
            "CH04": (0.0, pictures_of([(0.0, 0, 250), (10.0, 0, 250)]), clicks_of([(0.0, 20.0)])),
            "cam7": (30.0, pictures_of([(30.0, 0, 250), (60.0, 0, 250)]), clicks_of([(30.0, 40.0), (60.0, 70.0)])),
            "tsnames": (1200.0, pictures_of([(1200.0, 0, 250), (1212.0, 0, 250)]),
                        clicks_of([(1200.0, 1210.0), (1212.0, 1222.0)])),
        }
        for form in ("avi", "mp4", "mkv"):
            out = work / f"out-{form}"
            report = work / f"{form}.json"
            result = ktr2avi("--join", "-f", form, "-o", str(out), "--json", str(report),
                             str(archive), str(cam7), str(tsnames))
            check(result.returncode == 0, f"{form}: --join exits 0 ({result.stderr.strip()[:200]})")
            outputs = {entry["channel"] + (" beside" if "overlaps" in entry else ""): entry
                       for entry in json.loads(report.read_text())["outputs"]}
            check(sorted(outputs) == sorted(expected),
                  f"{form}: one output per channel, and one beside where a recording overlaps: {sorted(outputs)}")
            for key, entry in outputs.items():
                check(not report_disagrees(entry), f"{form} {key}: every report figure is ffprobe's "
                      f"{report_disagrees(entry)}")
            beside = outputs.get("ch03 beside", {})
            check(beside.get("overlaps") == outputs.get("ch03", {}).get("output"),
                  f"{form}: the overlapping segment's output names the output it overlaps: {beside.get('overlaps')}")
            check(sorted(p.name for p in out.iterdir()) == sorted(pathlib.Path(e["output"]).name for e in outputs.values()),
                  f"{form}: nothing but the outputs in the folder")
            for key, (start, pictures, sound) in expected.items():
                entry = outputs.get(key)
                if entry is None:
                    continue
                channel = entry["channel"]
                path = pathlib.Path(entry["output"])
                what = f"{form} {key}"
                stamp = subprocess.run(["date", "-u", "-d", f"@{T0 + int(start)}", "+%Y-%m-%d_%H%M%S"],
                                       capture_output=True, text=True).stdout.strip()
                check(path.name == f"{channel}_{stamp}.{form}", f"{what}: named after the channel and its first picture: {path.name}")
                times = shown_times(path)
                # Within one picture, and a little for the wall clock's step found between two pictures.
                place = [t - start for t in pictures]
                check(within(times, place, PICTURE + 0.002),
                      f"{what}: {len(times)} pictures decoded, {len(place)} expected, each at its place")
                check(times == sorted(times), f"{what}: the pictures in time order")
                check(decoder_errors(path) == "", f"{what}: ffmpeg decodes with no error")
                heard = clicks(path)
                want = [c - start for c in sound]
                check(within(heard, want, 0.045),
                      f"{what}: {len(heard)} clicks, {len(want)} expected, each within 45 ms "
                      f"(worst {max([abs(a - b) for a, b in zip(sorted(heard), sorted(want))] or [0]):.3f} s)")
                code, decoded, _ = gstreamer_pictures(str(path), False)
                check(code == 0 and decoded == len(pictures), f"{what}: GStreamer decodes {decoded} pictures")
            if form == "avi":
                # The header gives the largest picture size (the decoders read each picture's own).
                head = pathlib.Path(outputs["ch03"]["output"]).read_bytes()[:4096]
                at = head.find(b"avih") + 8
                size = (int.from_bytes(head[at + 32:at + 36], "little"), int.from_bytes(head[at + 36:at + 40], "little"))
                check(size == (1280, 720), f"avi ch03: the header gives the largest size: {size}")
            made = outputs["ch03"]
            check(made.get("pictures") == len(ch03_pictures) and (form != "avi" or made.get("gap_slots", 0) > 3000),
                  f"{form}: ch03's pictures are its {len(ch03_pictures)} pictures, the gaps' slots apart: "
                  f"{made.get('pictures')} and {made.get('gap_slots')}")
            gaps = [gap["seconds"] for gap in outputs["ch03"]["gaps"]]
            check(len(gaps) == 3 and all(abs(a - b) < 0.05 for a, b in zip(gaps, (0.5, 20, 120))),
                  f"{form}: the report gives ch03's gaps of 0.5 s, 20 s and 2 minutes: {gaps}")
            sources = [pathlib.Path(r["source"]).name for r in outputs["cam7"]["recordings"]]
            check(sources == ["0002.ktr", "0001.ktr"], f"{form}: cam7's recordings in time order: {sources}")
            kinds = {r["time_source"] for r in outputs["tsnames"]["recordings"]}
            check(kinds == {"file name"}, f"{form}: the transport streams' time from their names: {kinds}")

        # The archive at a glance: a self-contained page naming every channel
        # with its first and last time and every gap of more than a second.
        page = work / "timeline.html"
        result = ktr2avi("--timeline", str(page), str(archive), str(cam7), str(tsnames))
        text = page.read_text() if page.exists() else ""
        check(result.returncode == 0 and not any(any(folder.glob("*.avi")) for folder in (archive, cam7, tsnames)),
              f"--timeline writes the page and converts nothing ({result.stderr.strip()[:120]})")
        # (To the second: the wall clock's step puts a whole-second start within half a picture.)
        spans = {"ch03": ("22:10:00.5", "22:13:08"), "CH04": ("22:10:00", "22:10:20"),
                 "cam7": ("22:10:30", "22:11:10"), "tsnames": ("22:30:00", "22:30:22")}
        for channel, (begin, end) in spans.items():
            row = [line for line in text.splitlines() if line.startswith(f"<tr><td>{channel}</td>")]
            check(len(row) == 1 and begin in row[0] and end in row[0], f"the page's table gives {channel} from {begin} to {end}")
        for label in ("20.0 s", "2 min 0 s", "20.0 s", "2.0 s"):
            check(f">{label}</text>" in text, f"the page labels a gap of {label}")
        check("0.5 s</text>" not in text, "a gap under a second is not labelled")
        row = next((line for line in text.splitlines() if line.startswith("<tr><td>ch03</td>")), "")
        cells = [cell.split("</td>")[0] for cell in row.split("<td>")[1:]]
        check(len(cells) > 4 and cells[4] == "3",
              f"the page counts ch03's gaps as the report does (0.5 s, 20 s, 2 min): {cells[4:6]}")
        check(not any(word in text.lower() for word in ("<script", "src=", "href=", "url(", "@import")),
              "the page needs no script and makes no request")
        shot = work / "timeline.png"
        chromium = shutil.which("chromium")
        if chromium:
            subprocess.run([chromium, "--headless=new", "--no-sandbox", "--disable-gpu", f"--screenshot={shot}",
                            "--window-size=1400,500", f"file://{page}"], capture_output=True, timeout=120)
            check(shot.exists() and shot.stat().st_size > 10000, "Chromium renders the page")
            if os.environ.get("REELPORT_KEEP_SCREENSHOT"):
                shutil.copy(shot, os.environ["REELPORT_KEEP_SCREENSHOT"])

        # Two minutes is kept in the same output; more than an hour starts another AVI (whose gaps are
        # filler), while MP4 keeps it as time.
        later = work / "later"
        later.mkdir()
        segment(small, T0, later / "ch05_20231114_221000.ktr")
        segment(small, T0 + 3700, later / "ch05_20231114_231140.ktr")
        for fmt, expected in (("avi", ["ch05_2023-11-14_221000.avi", "ch05_2023-11-14_231140.avi"]),
                              ("mp4", ["ch05_2023-11-14_221000.mp4"])):
            out = work / f"out-later-{fmt}"
            result = ktr2avi("--join", "-f", fmt, "-o", str(out), str(later))
            names = sorted(p.name for p in out.iterdir()) if out.exists() else []
            check(names == expected, f"a gap of more than an hour in {fmt}: {names}")

        # The joined MP4 plays to its end in the browsers.
        mp4 = {entry["channel"]: pathlib.Path(entry["output"])
               for entry in json.loads((work / "mp4.json").read_text())["outputs"]}
        for browser in ("chromium", "firefox-esr"):
            played = browser_plays(mp4["CH04"].parent, mp4["CH04"].name, browser)
            check(played.get("ended") is True and played.get("frames", 0) >= 490,
                  f"{browser} plays the joined CH04 MP4 to its end: {played}")

        # Windows: MP4 from the first picture at or after --from (an edit list
        # hides the lead), AVI and Matroska from the key picture before; the
        # 0.5 s gap inside the window is kept.
        for form, first, lead in (("mp4", 6.02, 0), ("avi", 5.5, 0), ("mkv", 5.5, 0)):
            out = work / f"window-{form}"
            report = work / f"window-{form}.json"
            result = ktr2avi("--join", "-f", form, "--from", "2023-11-14 22:10:06", "--to", "2023-11-14 22:10:15",
                             "-o", str(out), "--json", str(report), str(archive))
            entries = {e["channel"]: e for e in json.loads(report.read_text())["outputs"]} if report.exists() else {}
            entry = entries.get("ch03", {})
            check(bool(entry) and not report_disagrees(entry),
                  f"window {form}: every report figure is ffprobe's {entry and report_disagrees(entry)}")
            check(result.returncode == 0 and entry.get("real_start") == f"2023-11-14 22:10:{first:06.3f}",
                  f"window {form}: starts at 22:10:{first:06.3f}: {entry.get('real_start')}")
            wanted = [t for t in pictures_of([(0.5, 0, 250), (11.0, 0, 250)]) if first - 0.001 <= t < 15.0]
            # The MP4's lead (from the key picture before) is decoded at times before 0: not shown.
            times = [t for t in shown_times(entry.get("output", "/nonexistent")) if t >= -0.001]
            check(within(times, [t - first for t in wanted], PICTURE + 0.002),
                  f"window {form}: {len(times)} pictures shown from the start, {len(wanted)} expected, the gap kept")
        out = work / "window-gap"
        result = ktr2avi("--join", "-f", "mkv", "--from", "2023-11-14 22:10:18", "--to", "2023-11-14 22:10:45",
                         "-o", str(out), str(archive))
        files = list(out.glob("ch03_*.mkv"))
        times = shown_times(files[0]) if files else []
        steps = [b - a for a, b in zip(times, times[1:])]
        check(bool(steps) and abs(max(steps) - 20.04) < 0.05, f"a window across the 20 s gap keeps it: {max(steps or [0]):.2f} s")
        # ...and in an MP4, where the picture size changes after the gap (avc3), Chromium plays it to its end.
        out = work / "window-size"
        ktr2avi("--join", "-f", "mp4", "--from", "2023-11-14 22:10:18", "--to", "2023-11-14 22:10:45", "-o", str(out),
                str(archive))
        files = list(out.glob("ch03_*.mp4"))
        played = browser_plays(out, files[0].name, "chromium") if files else {}
        check(played.get("ended") is True and played.get("width") == 1280,
              f"chromium plays a joined MP4 whose pictures grow from 640x360 to 1280x720 to its end: {played}")
        out = work / "window-empty"
        result = ktr2avi("--join", "--from", "2023-11-14 23:00:00", "-o", str(out), str(archive))
        check(result.returncode == 1 and "ch03: nothing in the window" in result.stdout and not any(out.glob("*")) and
              "nothing to do: no recording reaches into the window" in result.stderr,
              f"a channel with nothing in the window gets no output, and a window with nothing is nothing to do ({result.returncode})")

        # The same recordings listed in any order give the same bytes.
        files = sorted(archive.glob("ch03_*"))
        first = work / "listed-a"
        second = work / "listed-b"
        ktr2avi("--join", "-f", "mp4", "-o", str(first), *map(str, files))
        ktr2avi("--join", "-f", "mp4", "-o", str(second), *map(str, reversed(files[2:] + files[:2])))
        a, b = sorted(first.glob("*.mp4")), sorted(second.glob("*.mp4"))
        check(len(a) == 2 and [p.name for p in a] == [p.name for p in b] and
              all(filecmp.cmp(x, y, shallow=False) for x, y in zip(a, b)), "two shuffled listings give the same bytes")

        # Bad times exit 2 and say which.
        for args, words in ((["--from", "yesterday"], "--from"), (["--to", "2023-13-01 00:00:00"], "--to"),
                            (["--from", "2024-02-30 10:16:00"], "--from"),
                            (["--from", "2023-11-14 22:20:00", "--to", "2023-11-14 22:10:00"], "not before"),
                            (["--clock-offset", "soon"], "--clock-offset")):
            result = ktr2avi("--join", *args, "-o", str(work / "bad"), str(archive))
            check(result.returncode == 2 and words in result.stderr and not (work / "bad").exists(),
                  f"{' '.join(args)}: exit 2 naming {words}")

        # An unreadable segment is left out and named; the rest is joined.
        broken = work / "broken"
        shutil.copytree(later, broken)
        (broken / "ch05_20231114_221500.ktr").write_bytes(os.urandom(200000))
        result = ktr2avi("--join", "-o", str(work / "out-broken"), str(broken))
        check(result.returncode == 1 and "left out" in result.stderr and "ch05_20231114_221500.ktr" in result.stderr
              and len(list((work / "out-broken").glob("ch05_*.avi"))) == 2,
              f"an unreadable segment is left out with its reason: {result.stderr.strip()[:160]}")

        # --probe --join plans without writing; --clock-offset moves every time.
        result = ktr2avi("--join", "--probe", "--clock-offset", "-3600", "-o", str(work / "probe"), str(archive))
        check(result.returncode == 0 and "ch03_2023-11-14_211000" in result.stdout and not (work / "probe").exists(),
              "--probe --join prints the plan, an hour earlier with --clock-offset -3600, and writes nothing")

        # Names without a date: recordings made at one time are several cameras, told apart by what their
        # names carry (cam1 ... cam7; a0001 and b0001 of two cameras' runs), every picture kept.
        for folder, names, channels in (("site", [f"cam{k}.ktr" for k in range(1, 8)], [f"cam{k}" for k in range(1, 8)]),
                                        ("pair", ["a0001.ktr", "a0002.ktr", "b0001.ktr", "b0002.ktr"], ["a", "b"])):
            site = work / folder
            site.mkdir()
            for name in names:
                segment(small, T0 + (10 if name.endswith("2.ktr") and folder == "pair" else 0), site / name)
            report = work / f"{folder}.json"
            result = ktr2avi("--join", "-o", str(work / f"out-{folder}"), "--json", str(report), str(site))
            made = json.loads(report.read_text())["outputs"] if report.exists() else []
            check(result.returncode == 0 and sorted(e["channel"] for e in made) == channels and
                  all(e["pictures"] == 250 * len(e["recordings"]) for e in made) and
                  sum(video_packets(e["output"]) for e in made) == 250 * len(names),
                  f"undated {' '.join(names)}: channels {sorted(e['channel'] for e in made)}, every picture written")

        # The plan is the run: --probe --join names the outputs, and their starts, that the run writes.
        planned = ktr2avi("--join", "--probe", "-f", "mkv", "-o", str(work / "out-mkv"), str(archive), str(cam7),
                          str(tsnames))
        plan = sorted((line.split(" -> ")[1].split(", ")[0], line.split(", ")[1].split(" to ")[0])
                      for line in planned.stdout.splitlines() if line.startswith("would join "))
        ran = sorted((e["output"], e["start"]) for e in json.loads((work / "mkv.json").read_text())["outputs"])
        check(plan == ran, f"--probe --join plans the names and starts the run wrote: {plan[:2]} / {ran[:2]}")

        # Shards take whole channels.
        names = []
        for shard in ("0/2", "1/2"):
            out = work / f"shard-{shard[0]}"
            ktr2avi("--join", "--shard", shard, "-o", str(out), str(archive))
            names.append(sorted(p.name.split("_")[0] for p in out.glob("*.avi")) if out.exists() else [])
        check(sorted(names[0] + names[1]) == ["CH04", "ch03", "ch03"] and not set(names[0]) & set(names[1]),
              f"two shards write each channel's outputs once: {names}")

        # Gaps inside one recording (0.5, 5, 20 and 50 s; pictures and sound
        # both missing): each picture and each click at its time.
        long_stream = work / "long.h264"
        stream(long_stream, "320x240", 90)
        gapped = work / "gapped.ktr"
        drops = [(2.0, 2.5), (4.0, 9.0), (12.0, 32.0), (35.0, 85.0)]
        segment(long_stream, T0, gapped, *sum((["--drop", f"{a}-{b}"] for a, b in drops), []))
        kept = [i * PICTURE for i in range(90 * 25) if not any(a <= i * PICTURE < b for a, b in drops)]
        spans, begin = [], 0.0
        for a, b in drops:
            spans.append((begin, a))
            begin = b
        spans.append((begin, 90.0))
        # The same gaps in a transport stream with AAC: the pieces between
        # the gaps, each stamped where it lies, one after the other.
        gapped_ts = work / "gapped-ts.ktr"
        with open(gapped_ts, "wb") as whole:
            for begin, end in spans:
                piece = work / "piece.ts"
                ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
                       f"aevalsrc=if(lt(mod(t+{begin}\\,1)\\,0.01)\\,0.8*sin(2*PI*1000*t)\\,0.02*sin(2*PI*200*t)):s=48000",
                       "-t", str(end - begin), "-pix_fmt", "yuv420p", *X264, "-g", "25", "-bf", "0",
                       "-c:a", "aac", "-output_ts_offset", str(begin), "-f", "mpegts", str(piece))
                whole.write(piece.read_bytes())
        # (ffmpeg writes whole pictures: a piece of 1.5 s holds 38.)
        kept_ts = pictures_of([(begin, 0, math.ceil((end - begin) * 25 - 1e-9)) for begin, end in spans])
        for recording, pictures in ((gapped, kept), (gapped_ts, kept_ts)):
            for form in ("avi", "mp4", "mkv"):
                what = f"gaps in one recording ({recording.name}), {form}"
                ktr2avi("-f", form, "-o", str(work / "gapped"), str(recording))
                path = work / "gapped" / f"{recording.stem}.{form}"
                times = shown_times(path)
                check(within(times, pictures, PICTURE + 0.002), f"{what}: {len(times)} pictures at their times")
                heard = clicks(path)
                want = clicks_of(spans)
                check(within(heard, want, 0.045), f"{what}: {len(heard)} clicks of {len(want)} at their times "
                      f"(worst {max([abs(a - b) for a, b in zip(sorted(heard), sorted(want))] or [0]):.3f} s)")

        # Bare streams (no timestamps) one after the other, timed by their
        # names, at 15, 25 and 30 fps: no gap in the report, the plan or the page.
        for fps, codec in ((15, "h264"), (15, "hevc"), (25, "h264"), (30, "h264")):
            bare = work / f"bare-{fps}-{codec}"
            bare.mkdir()
            encoder = X264 if codec == "h264" else x265()
            for k in range(2):
                ffmpeg("-f", "lavfi", "-i", f"testsrc2=size=160x120:rate={fps}", "-t", "10", "-pix_fmt", "yuv420p",
                       *encoder, "-g", str(fps), "-f", codec, str(bare / f"cam_20231114_2300{10 * k:02d}.ktr"))
            what = f"two bare {codec} streams at {fps} fps"
            report = work / f"{bare.name}.json"
            joined = ktr2avi("--join", "-o", str(work / f"out-{bare.name}"), "--json", str(report), str(bare))
            entry = json.loads(report.read_text())["outputs"][0] if report.exists() else {}
            check(joined.returncode == 0 and entry.get("gaps") == [] and "gap" not in joined.stdout and
                  entry.get("pictures") == 20 * fps, f"{what}: joined with no gap and {entry.get('pictures')} pictures: "
                  f"{entry.get('gaps')} {joined.stdout.strip()[:160]}")
            planned = ktr2avi("--join", "--probe", "-o", str(work / "nowhere"), str(bare))
            page = work / f"{bare.name}.html"
            ktr2avi("--timeline", str(page), str(bare))
            check("gap" not in planned.stdout and page.exists() and "gap of" not in page.read_text(),
                  f"{what}: no gap in the plan or on the page")

        # Windows that open and close inside segments of 30 s, each with a
        # hum of its own under the clicks (300, 600, 900 Hz): the clicks at
        # their times of day, and each hum with its own segment's pictures
        # (a window opening 12.4 s in, past what a stray stamp may be off).
        # In a recorder's framing with A-law, and in transport streams with AAC.
        thirty = work / "thirty.h264"
        stream(thirty, "160x120", 30)
        hums = (300, 600, 900)
        tones_framed, tones_ts = work / "tones-framed", work / "tones-ts"
        tones_framed.mkdir()
        tones_ts.mkdir()
        day = T0 + 5 * 3600
        for k, hum in enumerate(hums):
            segment(thirty, day + 30 * k, tones_framed / f"cam_{k}.ktr", "--hum", str(hum))
            name = time.strftime("cam_%Y%m%d_%H%M%S.ktr", time.gmtime(day + 30 * k))
            ffmpeg("-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-f", "lavfi", "-i",
                   f"aevalsrc=if(lt(mod(t\\,1)\\,0.01)\\,0.8*sin(2*PI*1000*t)\\,0.05*sin(2*PI*{hum}*t)):s=48000",
                   "-t", "30", "-pix_fmt", "yuv420p", *X264, "-g", "25", "-bf", "0", "-c:a", "aac",
                   "-f", "mpegts", str(tones_ts / name))
        opening, closing = 12.4, 75.0
        window = [time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(day + int(t))) + f".{round(t % 1 * 1000):03d}"
                  for t in (opening, closing)]
        for folder in (tones_framed, tones_ts):
            for form in ("avi", "mp4", "mkv"):
                what = f"a window inside {folder.name}, {form}"
                out = work / f"out-{folder.name}-{form}"
                report = work / f"{folder.name}-{form}.json"
                ktr2avi("--join", "-f", form, "--from", window[0], "--to", window[1], "-o", str(out), "--json", str(report),
                        str(folder))
                files = list(out.glob(f"*.{form}"))
                if not files or not report.exists():
                    check(False, f"{what}: an output")
                    continue
                # The output's first picture's time of day, in seconds after the first segment's start.
                first = json.loads(report.read_text())["outputs"][0]["start"]
                start = calendar.timegm(time.strptime(first[:19], "%Y-%m-%d %H:%M:%S")) + float(first[19:] or 0) - day
                heard = [start + c for c in clicks(files[0])]
                want = clicks_of([(start - 0.045, closing)])
                check(within(heard, want, 0.045), f"{what}: {len(heard)} clicks of {len(want)} at their times of day "
                      f"(worst {max([abs(a - b) for a, b in zip(sorted(heard), sorted(want))] or [0]):.3f} s)")
                changes = [start + at for at, hz in hum_changes(files[0])]
                check(len(changes) == 2 and abs(changes[0] - 30) < 0.2 and abs(changes[1] - 60) < 0.2,
                      f"{what}: each hum under its own segment's pictures, changing at 30 s and 60 s: {changes}")

        # Three contiguous segments of 10 s in a recorder's framing with AAC
        # (ffmpeg's, priming and all) whose sound runs on 2 s past their
        # pictures: where they meet, the next one's sound takes over (the one
        # before cut the first 2 s of it, two clicks), every click at its
        # place as each segment alone decodes it. A widely sold framing at
        # 16000 Hz, and our test writer's framing with its wall clock at 48000 Hz.
        for shape, rate in (("dhav", 16000), ("wall-clock", 48000)):
            framed_aac = work / f"framed-aac-{shape}"
            framed_aac.mkdir()
            adts = work / f"clicks-{rate}.aac"
            ffmpeg("-f", "lavfi", "-i",
                   f"aevalsrc=if(lt(mod(t\\,1)\\,0.01)\\,0.8*sin(2*PI*1000*t)\\,0.02*sin(2*PI*200*t)):s={rate}",
                   "-t", "12", "-c:a", "aac", "-f", "adts", str(adts))
            alone = clicks(adts)
            for k in range(3):
                if shape == "dhav":
                    made = run(KNOWN, "dhav", str(small), str(framed_aac / f"seg{k}.ktr"), "--offset", str(10 * k),
                               "--adts", str(adts))
                else:
                    made = run(SEGMENT, str(small), "25", f"{T0 + 7200 + 10 * k:.3f}",
                               str(framed_aac / f"ch09_20231115_0010{10 * k:02d}.ktr"), "--adts", str(adts))
                assert made.returncode == 0, made.stderr
            for form in ("avi", "mp4", "mkv"):
                out = work / f"out-framed-aac-{shape}-{form}"
                ktr2avi("--join", "-f", form, "-o", str(out), str(framed_aac))
                files = list(out.glob(f"*.{form}"))
                heard = clicks(files[0]) if files else []
                want = [10 * k + c for k in range(3) for c in alone if c < 10 or k == 2]
                check(within(heard, want, 0.045), f"framed AAC ({shape}) joined, {form}: {len(heard)} clicks of {len(want)} "
                      f"at their places (worst {max([abs(a - b) for a, b in zip(sorted(heard), sorted(want))] or [0]):.3f} s)")

        # A hundred joins: segments of 2.37 s, 0.41 s apart, so that any
        # rounding at a join would build up; every click stays in its place.
        many = work / "many"
        many.mkdir()
        short = work / "short.h264"
        stream(short, "160x120", 2.4)
        starts = [i * 2.78 for i in range(101)]
        for i, start in enumerate(starts):
            segment(short, T0 + 3 * 3600 + start, many / f"cam_{i:03d}.ktr")
        out = work / "out-many"
        result = ktr2avi("--join", "-f", "mkv", "-o", str(out), str(many))
        files = list(out.glob("*.mkv"))
        heard = clicks(files[0]) if files else []
        want = clicks_of([(start, start + 2.4) for start in starts])
        worst = max([abs(a - b) for a, b in zip(sorted(heard), sorted(want))] or [9])
        check(result.returncode == 0 and within(heard, want, 0.045),
              f"after 100 joins every click is in its place: {len(heard)} of {len(want)}, worst {worst:.3f} s")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
