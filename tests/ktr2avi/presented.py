"""What ffmpeg presents of an output, for the join tests: each picture's
presentation time, its decoder's complaints, and the sound (with the clicks
in it) placed by its timestamps."""
import json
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
