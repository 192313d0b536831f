#!/usr/bin/env python3
"""The digest of a file's pictures that no container changes, as ktr2avi
--hash reports it (pictures_sha256), from any AVI, MP4 or Matroska file or
any recording that ffmpeg reads, with nothing but ffmpeg and Python: the
SHA-256 over the coded slices of every picture in decoding order (H.264 NAL
units of types 1-5, H.265 of types 0-31), each as its length in four bytes,
most significant first, then its bytes as they stand in the stream
(emulation-prevention bytes kept; zero bytes after a unit, before the next
start code, are not part of it).
  pictures-digest.py [--from-first-key] FILE
ffmpeg copies the first video stream out as an Annex-B byte stream (for MP4
and Matroska its bitstream filter puts the start codes back); the slices
are read from that. With --from-first-key the pictures before the first key
picture are left out, as a conversion leaves them out (they cannot be
decoded)."""
import hashlib
import subprocess
import sys


def codec_of(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name",
                             "-of", "csv=p=0", path], capture_output=True, text=True, check=True)
    words = result.stdout.split()  # a transport stream may list the stream once per program
    return words[0].split(",")[0] if words else ""



def units(stream):
    """The units of an Annex-B byte stream, without start codes or the zero bytes before the next."""
    starts = []
    at = stream.find(b"\x00\x00\x01")
    while at >= 0:
        starts.append(at + 3)
        at = stream.find(b"\x00\x00\x01", at + 3)
    for i, begin in enumerate(starts):
        end = starts[i + 1] - 3 if i + 1 < len(starts) else len(stream)
        unit = stream[begin:end].rstrip(b"\x00")
        if unit:
            yield unit


def main():
    files = [word for word in sys.argv[1:] if not word.startswith("--")]
    unknown = [word for word in sys.argv[1:] if word.startswith("--") and word != "--from-first-key"]
    if len(files) != 1 or unknown:
        sys.exit("usage: pictures-digest.py FILE [--from-first-key]  (the options before or after the file)")
    path = files[0]
    from_first_key = "--from-first-key" in sys.argv[1:]
    codec = codec_of(path)
    if codec not in ("h264", "hevc"):
        sys.exit(f"{path}: not H.264 or H.265 video ({codec})")
    stream = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", "-c:v", "copy", "-bsf:v",
                             f"{codec}_mp4toannexb", "-f", codec, "-"], capture_output=True, check=True).stdout
    digest = hashlib.sha256()
    keyed = not from_first_key
    for unit in units(stream):
        if codec == "h264":
            kind = unit[0] & 0x1F
            is_slice, is_key = 1 <= kind <= 5, kind == 5
        else:
            kind = (unit[0] >> 1) & 0x3F
            is_slice, is_key = kind <= 31, 16 <= kind <= 23
        keyed = keyed or is_key
        if is_slice and keyed:
            digest.update(len(unit).to_bytes(4, "big") + unit)
    print(digest.hexdigest())


if __name__ == "__main__":
    main()
