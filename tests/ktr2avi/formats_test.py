#!/usr/bin/env python3
"""ktr2avi --format avi|mp4|mkv on a table of recordings, each output read by
independent readers: ffmpeg (every picture decoded, identical to the
recording's own and in its presentation order; the sound's samples the
recording's, in step with the pictures), GStreamer (its demuxer for the
container, then its decoders: every picture), mkvinfo / mediainfo, VLC for
every AVI (as an unprivileged user: VLC refuses root), and a headless
Chromium playing the H.264 + AAC MP4 to its end.
  formats_test.py KTR2AVI"""
import http.server
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "players"))
from checks import check, finish  # noqa: E402
from encoders import X264, x265  # noqa: E402
from players import gstreamer_pictures, vlc_pictures, vlc_user  # noqa: E402

KTR2AVI = os.path.abspath(sys.argv[1])


def run(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, **kwargs)


def ffmpeg(*args):
    result = run("ffmpeg", "-v", "error", "-y", *args)
    assert result.returncode == 0, result.stderr


def clip(path, seconds, size="320x240", video=(*X264, "-g", "25"), sound=None, form=None):
    inputs = ["-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25"]
    if sound:
        inputs += ["-f", "lavfi", "-i", "sine=sample_rate=48000:frequency=440"]
    ffmpeg(*inputs, "-t", str(seconds), "-pix_fmt", "yuv420p", *video, *(sound or ["-an"]), *(form or []), path)


def picture_hashes(path, *before):
    """The decoded pictures' checksums in presentation order, as ffmpeg decodes them: every
    picture once, none repeated or dropped to keep a rate."""
    result = run("ffmpeg", "-v", "error", *before, "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough",
                 "-f", "framemd5", "-")
    return [line.rsplit(",", 1)[-1].strip() for line in result.stdout.splitlines() if not line.startswith("#")]


def sound_samples(path):
    result = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-f", "s16le", "-"],
                            capture_output=True)
    return len(result.stdout) // 2 if result.returncode == 0 else 0


def decoded_sound(path):
    """The sound's samples as ffmpeg decodes them (16-bit, every channel)."""
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-"],
                          capture_output=True).stdout


def sample_rate(path):
    result = run("ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=sample_rate",
                 "-of", "csv=p=0", path)
    return int((result.stdout.split(",")[0] or "0").strip() or 0)


def video_seconds(path):
    """Where the last decoded picture ends: gaps the recorder left count."""
    result = run("ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                 "frame=best_effort_timestamp_time,pkt_duration_time", "-of", "json", path)
    ends = [float(f["best_effort_timestamp_time"]) + float(f.get("pkt_duration_time", 0.04))
            for f in json.loads(result.stdout or "{}").get("frames", []) if "best_effort_timestamp_time" in f]
    return max(ends) if ends else 0.0


class Page(http.server.SimpleHTTPRequestHandler):
    reports = []

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith("/report?"):
            Page.reports.append(urllib.parse.unquote(self.path[len("/report?"):]))
            self.send_response(204)
            self.end_headers()
            return
        super().do_GET()


PLAYER = """<!doctype html><video id="v" muted></video><script>
const v = document.getElementById('v');
const say = (s) => fetch('/report?' + encodeURIComponent(s));
v.onended = () => say(JSON.stringify({ended: true, duration: v.duration, width: v.videoWidth,
  height: v.videoHeight, frames: v.getVideoPlaybackQuality().totalVideoFrames,
  sound: v.webkitAudioDecodedByteCount !== undefined ? v.webkitAudioDecodedByteCount > 0 : v.mozHasAudio}));
v.onerror = () => say(JSON.stringify({error: v.error ? v.error.code + ' ' + v.error.message : '?'}));
v.src = new URLSearchParams(location.search).get('file');
// Four times as fast: every picture and the sound are still decoded, in a quarter of the time.
v.defaultPlaybackRate = v.playbackRate = 4;
v.play().catch((e) => say(JSON.stringify({error: String(e)})));
</script>"""


def browser_plays(folder, name, browser="chromium"):
    """Plays the file in headless Chromium or Firefox from a local server; the page reports its end or an error."""
    program = shutil.which(browser)
    if program is None:
        return {"error": f"no {browser}"}
    (folder / "play.html").write_text(PLAYER)
    handler = lambda *args: Page(*args, directory=str(folder))  # noqa: E731
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    Page.reports = []
    url = f"http://127.0.0.1:{server.server_port}/play.html?file={name}"
    profile = folder / f"profile-{browser}"
    if browser == "chromium":
        command = [program, "--headless=new", "--no-sandbox", "--disable-gpu", "--mute-audio",
                   "--autoplay-policy=no-user-gesture-required", f"--user-data-dir={profile}", url]
    else:
        profile.mkdir(exist_ok=True)
        (profile / "user.js").write_text('user_pref("media.autoplay.default", 0);\n'
                                         'user_pref("media.autoplay.blocking_policy", 0);\n')
        command = [program, "--headless", "--no-remote", "--profile", str(profile), url]
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 90
    while not Page.reports and time.time() < deadline:
        time.sleep(0.2)
    process.kill()
    process.wait()
    server.shutdown()
    return json.loads(Page.reports[0]) if Page.reports else {"error": "no report within 90 s"}


def main():
    work = pathlib.Path(tempfile.mkdtemp())
    os.chmod(work, 0o755)
    try:
        recordings = {}

        def add(name, pictures, sound, frame_samples=0, reader_args=()):
            recordings[name] = {"pictures": pictures, "sound": sound, "frame": frame_samples, "reader": reader_args}

        clip(str(work / "bare-h264.ktr"), 4, form=["-f", "h264"])
        add("bare-h264.ktr", 100, None, reader_args=("-f", "h264"))
        clip(str(work / "bare-h265.ktr"), 4, video=x265(),
             form=["-f", "hevc"])
        add("bare-h265.ktr", 100, None, reader_args=("-f", "hevc"))
        clip(str(work / "ts-bframes-aac.ktr"), 4, video=(*X264, "-g", "25", "-bf", "2"),
             sound=["-c:a", "aac"], form=["-f", "mpegts"])
        add("ts-bframes-aac.ktr", 100, "aac", 1024)
        clip(str(work / "ts-h265-ac3.ktr"), 4, video=x265(),
             sound=["-c:a", "ac3"], form=["-f", "mpegts"])
        add("ts-h265-ac3.ktr", 100, "ac3", 1536)
        clip(str(work / "ps-mp2.ktr"), 4, sound=["-c:a", "mp2"], form=["-f", "vob"])
        add("ps-mp2.ktr", 100, "mp2", 1152)
        clip(str(work / "ps-mp3.ktr"), 4, sound=["-c:a", "libmp3lame"], form=["-f", "mpeg"])
        add("ps-mp3.ktr", 100, "mp3", 1152)
        clip(str(work / "ps-pcm.ktr"), 4, sound=["-c:a", "pcm_s16be"], form=["-f", "vob"])
        add("ps-pcm.ktr", 100, "pcm", 0)
        # A second left out: the second half's clock starts a second after the first half ends.
        clip(str(work / "first.ts"), 2, sound=["-c:a", "aac"], form=["-f", "mpegts"])
        clip(str(work / "second.ts"), 2, sound=["-c:a", "aac"], form=["-f", "mpegts", "-output_ts_offset", "3"])
        (work / "ts-gap.ktr").write_bytes((work / "first.ts").read_bytes() + (work / "second.ts").read_bytes())
        add("ts-gap.ktr", 100, "aac-gap", 1024)
        # B pictures in a program stream (many without stamps) and a second
        # left out inside a group of pictures: 75 pictures over 4 s.
        clip(str(work / "ps-bframes-gap.ktr"), 4, video=(*X264, "-g", "25", "-bf", "3", "-vf",
                                                         "select='not(between(n,40,64))'", "-fps_mode", "passthrough"),
             sound=["-c:a", "mp2", "-ac", "2"], form=["-f", "vob"])  # mono MP2 at ffmpeg's rate is no valid Layer II
        add("ps-bframes-gap.ktr", 75, "mp2", 1152)
        # The parameter sets change half way: the picture size with them.
        clip(str(work / "small.h264"), 2, form=["-f", "h264"])
        clip(str(work / "large.h264"), 2, size="640x360", form=["-f", "h264"])
        (work / "bare-resize.ktr").write_bytes((work / "small.h264").read_bytes() + (work / "large.h264").read_bytes())
        add("bare-resize.ktr", 100, None, reader_args=("-f", "h264"))
        for name in ("first.ts", "second.ts", "small.h264", "large.h264"):
            (work / name).unlink()

        user = vlc_user()
        for form in ("avi", "mp4", "mkv"):
            out = work / form
            out.mkdir()
            os.chmod(out, 0o755)
            report = out / "report.json"
            result = run(KTR2AVI, "--format", form, "-o", str(out), "--json", str(report),
                         *[str(work / name) for name in recordings])
            check(result.returncode == 0, f"{form}: ktr2avi converts the table ({result.stderr.strip()[:200]})")
            entries = {pathlib.Path(e["source"]).name: e for e in json.loads(report.read_text())["recordings"]}
            again = run(KTR2AVI, "--format", form, "-o", str(out), "--skip-existing", *[str(work / n) for n in recordings])
            check(again.returncode == 0 and f"0 converted, {len(recordings)} skipped" in again.stdout
                  and f"its {form.upper()} is already there" in again.stdout,
                  f"{form}: --skip-existing finds every .{form} there and says so by the format's name "
                  f"({again.stdout.strip().splitlines()[-2:]})")
            check(json.loads(report.read_text()).get("format") == form, f"{form}: the report names the format")
            for name, expect in recordings.items():
                output = out / (pathlib.Path(name).stem + "." + form)
                what = f"{form} {name}"
                check(output.exists() and not (out / (output.name + ".converting")).exists(),
                      f"{what}: the output is in place, nothing beside it")
                if not output.exists():
                    continue
                source = picture_hashes(str(work / name), *expect["reader"])
                written = picture_hashes(str(output))
                check(len(source) == expect["pictures"] and written == source,
                      f"{what}: ffmpeg decodes {len(written)} pictures, identical and in order "
                      f"({len(source)} in the recording)")
                sound = expect["sound"]
                left_out = entries[name].get("sound_left_out", "")
                if sound == "pcm":
                    # MP4 keeps PCM as FLAC: every sample as recorded.
                    codec = run("ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                "stream=codec_name", "-of", "csv=p=0", str(output)).stdout.strip()
                    check(codec == ("flac" if form == "mp4" else "pcm_s16le") and not left_out and
                          decoded_sound(str(output)) == decoded_sound(str(work / name)),
                          f"{what}: the sound ({codec}) decodes to every sample of the recording's")
                if sound:
                    rate = sample_rate(str(output))
                    samples = sound_samples(str(output))
                    if sound == "aac-gap":
                        # The second left out is silence in every container: sound as long as the pictures.
                        check(rate and abs(samples / rate - video_seconds(str(output))) < 0.1,
                              f"{what}: {samples / max(rate, 1):.2f} s of sound for "
                              f"{video_seconds(str(output)):.2f} s of pictures")
                    else:
                        recorded = sound_samples(str(work / name))
                        check(rate and abs(samples - recorded) <= max(expect["frame"], rate // 25),
                              f"{what}: {samples} samples of sound, the recording has {recorded}")
                    check(rate and abs(samples / rate - video_seconds(str(output))) < 0.12,
                          f"{what}: the sound lasts as long as the pictures")
                code, pictures, gst_sound = gstreamer_pictures(str(output), bool(sound))
                check(code == 0 and pictures == expect["pictures"] and (gst_sound > 0) == bool(sound),
                      f"{what}: GStreamer decodes {pictures} pictures and {gst_sound} bytes of sound")
                if form == "avi":
                    seen = vlc_pictures(str(output), user)
                    check(expect["pictures"] <= seen <= expect["pictures"] * 1.1,
                          f"{what}: VLC decodes {seen} pictures")
                if form == "mkv":
                    # Into the clusters and the cues, in English whatever the test's locale.
                    info = run("mkvinfo", "-v", "-v", str(output), env=dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")).stdout
                    check("Cue point" in info and ("V_MPEG4/ISO/AVC" in info or "V_MPEGH/ISO/HEVC" in info),
                          f"{what}: mkvinfo reads its tracks and cues")
                if form == "mp4":
                    info = run("mediainfo", "--Output=JSON", str(output)).stdout
                    tracks = json.loads(info)["media"]["track"] if info else []
                    general = next((t for t in tracks if t.get("@type") == "General"), {})
                    check(general.get("Format") == "MPEG-4" and abs(float(general.get("Duration", 0)) - 4) < 1.2,
                          f"{what}: mediainfo reads MPEG-4 of {general.get('Duration')} s")
        for browser, name, pictures in (("chromium", "ts-bframes-aac.mp4", 100), ("chromium", "ps-pcm.mp4", 100),
                                        ("firefox-esr", "ps-pcm.mp4", 100), ("chromium", "ps-bframes-gap.mp4", 75),
                                        ("firefox-esr", "ps-bframes-gap.mp4", 75)):
            played = browser_plays(work / "mp4", name, browser)
            check(played.get("ended") and abs(played.get("duration", 0) - 4) < 0.1 and played.get("sound") and
                  (played.get("width"), played.get("height")) == (320, 240) and played.get("frames", 0) >= pictures - 5,
                  f"{browser} plays {name} to its end, with its sound: {played}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
