"""What ffmpeg presents of an output, for the join tests: each picture's
presentation time, its decoder's complaints, and the sound (with the clicks
in it) placed by its timestamps."""
import datetime
import json
import pathlib
import subprocess


def shown_times(path):
    """Each decoded picture's presentation time, as ffmpeg reads the file."""
    result = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                             "frame=best_effort_timestamp_time", "-of", "json", str(path)], capture_output=True, text=True)
    return [float(f["best_effort_timestamp_time"]) for f in json.loads(result.stdout or "{}").get("frames", [])
            if "best_effort_timestamp_time" in f]


def decoder_errors(path):
    return subprocess.run(["ffmpeg", "-v", "error", "-i", str(path), "-f", "null", "-"], capture_output=True,
                          text=True).stderr.strip()


def decoded_sound(path, by_timestamps=True):
    """The sound at 8000 Hz mono as ffmpeg decodes it: each sample at its timestamp as the file gives it (a gap
    kept as time is silence; time 0 is the first picture shown), or the samples as they stand."""
    placed = ["-af", "aresample=async=1:first_pts=0"] if by_timestamps else []
    return subprocess.run(["ffmpeg", "-v", "error", "-copyts", "-i", str(path), "-map", "0:a:0", *placed, "-ac", "1",
                           "-ar", "8000", "-f", "s16le", "-"], capture_output=True).stdout


def clicks_in(samples):
    """Where the clicks begin (seconds) in 8000 Hz samples: loud after a quiet third of a second."""
    values = memoryview(samples).cast("h") if len(samples) >= 2 else []
    found, quiet = [], 8000
    for i, value in enumerate(values):
        if abs(value) > 10000:
            if quiet >= 2400:
                found.append(i / 8000)
            quiet = 0
        else:
            quiet += 1
    return found


def flashes_in(path):
    """When the white pictures are shown, as ffmpeg presents the file (its edit list applied)."""
    result = subprocess.run(["ffprobe", "-v", "error", "-f", "lavfi", "-i", f"movie={path},signalstats", "-show_entries",
                             "frame=best_effort_timestamp_time:frame_tags=lavfi.signalstats.YAVG", "-of", "json"],
                            capture_output=True, text=True)
    return [float(f["best_effort_timestamp_time"]) for f in json.loads(result.stdout or "{}").get("frames", [])
            if "best_effort_timestamp_time" in f and float(f.get("tags", {}).get("lavfi.signalstats.YAVG", 0)) > 200]


def video_packets(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                             "stream=nb_read_packets", "-of", "csv=p=0", str(path)], capture_output=True, text=True)
    return int(result.stdout.strip() or 0)


def seconds_of(words):
    """Seconds since 1970 of a report's "2023-11-14 22:13:20.020"."""
    moment = datetime.datetime.strptime(words, "%Y-%m-%d %H:%M:%S.%f").replace(tzinfo=datetime.timezone.utc)
    return moment.timestamp()


def report_disagrees(entry):
    """Where a join report's entry for an output says other than ffprobe and ffmpeg count in the output:
    its pictures, its sound's seconds, and its start to end against the pictures shown ([] where none)."""
    path = pathlib.Path(entry["output"])
    found = []
    packets = video_packets(path)
    if entry.get("pictures") != packets:
        found.append(f"pictures {entry.get('pictures')}, ffprobe {packets}")
    seconds = len(decoded_sound(path, False)) / 2 / 8000
    if abs(entry.get("sound_seconds", 0) - seconds) >= 0.13:
        found.append(f"sound {entry.get('sound_seconds')} s, ffmpeg {seconds:.3f} s")
    times = [t for t in shown_times(path) if t >= -0.001]  # an MP4's hidden lead is not shown
    if times:
        spacing = min((b - a for a, b in zip(sorted(times), sorted(times)[1:]) if b > a), default=0.04)
        start, end = seconds_of(entry["start"]), seconds_of(entry["end"])
        span = max(times) + spacing - min(times)
        # (Within two pictures: ffmpeg gives an AVI's last reordered pictures no timestamp.)
        if abs((end - start) - span) > 2 * spacing + 0.001:
            found.append(f"start to end {end - start:.3f} s, shown {span:.3f} s")
    return found
