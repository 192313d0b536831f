"""The players people use, as readers of our outputs: GStreamer (its demuxer
for the container, then its decoders) and VLC (as an unprivileged user: VLC
refuses to run as root). Each scales the pictures it decodes to one small
size, so that they are counted by bytes (GStreamer's fakesink does not tell
one notification per buffer).
  players.py FILE PICTURES [--sound]   checks both read FILE whole; exit 1 if not"""
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

SMALL = (64, 48)
FRAME = SMALL[0] * SMALL[1] * 3 // 2


def run(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, **kwargs)


def gstreamer_pictures(path, with_sound):
    """Pictures GStreamer decodes (decodebin picks qtdemux, matroskademux or avidemux), and the sound's bytes."""
    folder = tempfile.mkdtemp()
    video, audio = os.path.join(folder, "v.yuv"), os.path.join(folder, "a.raw")
    pipeline = ["gst-launch-1.0", "-q", "filesrc", f"location={path}", "!", "decodebin", "name=d",
                "d.", "!", "queue", "!", "videoconvert", "!", "videoscale", "!",
                f"video/x-raw,format=I420,width={SMALL[0]},height={SMALL[1]}", "!", "filesink", f"location={video}"]
    if with_sound:
        pipeline += ["d.", "!", "queue", "!", "audioconvert", "!", "audio/x-raw,format=S16LE", "!",
                     "filesink", f"location={audio}"]
    result = run(*pipeline, timeout=120)
    pictures = os.path.getsize(video) // FRAME if os.path.exists(video) else 0
    sound = os.path.getsize(audio) if os.path.exists(audio) else 0
    shutil.rmtree(folder)
    return result.returncode, pictures, sound


def vlc_user():
    if os.geteuid() != 0:
        return None
    try:
        pwd.getpwnam("reelport-vlc")
    except KeyError:
        run("useradd", "--system", "--no-create-home", "reelport-vlc")
    return "reelport-vlc"


def vlc_pictures(path, user):
    """Pictures VLC decodes and hands to its transcoder (which may repeat a few to keep its rate)."""
    folder = tempfile.mkdtemp()
    os.chmod(folder, 0o777)
    # A copy the unprivileged user may read, wherever the file is.
    copy = os.path.join(folder, "input" + os.path.splitext(path)[1])
    shutil.copyfile(path, copy)
    os.chmod(copy, 0o644)
    target = os.path.join(folder, "v.yuv")
    sout = (f"#transcode{{vcodec=I420,width={SMALL[0]},height={SMALL[1]},acodec=none}}"
            f":std{{access=file,mux=raw,dst={target}}}")
    command = ["cvlc", "-q", "--no-audio", copy, "--sout", sout, "vlc://quit"]
    if user:
        command = ["runuser", "-u", user, "--", *command]
    run(*command, timeout=120)
    pictures = os.path.getsize(target) // FRAME if os.path.exists(target) else 0
    shutil.rmtree(folder)
    return pictures


def read_whole(path, pictures, with_sound):
    """Lines saying what each player read, and whether both read every picture."""
    code, seen, sound = gstreamer_pictures(path, with_sound)
    gst_ok = code == 0 and seen == pictures and (sound > 0) == with_sound
    shown = vlc_pictures(path, vlc_user())
    vlc_ok = pictures <= shown <= pictures * 1.1  # its transcoder may repeat a few to keep its rate
    return [f"{'ok  ' if gst_ok else 'FAIL'} GStreamer reads {path}: {seen} pictures of {pictures}, {sound} bytes of sound",
            f"{'ok  ' if vlc_ok else 'FAIL'} VLC reads {path}: {shown} pictures of {pictures}"], gst_ok and vlc_ok


if __name__ == "__main__":
    lines, ok = read_whole(os.path.abspath(sys.argv[1]), int(sys.argv[2]), "--sound" in sys.argv[3:])
    print("\n".join(lines))
    sys.exit(0 if ok else 1)
