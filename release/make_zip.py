#!/usr/bin/env python3
"""Writes a reproducible zip of a folder: entries sorted by name, every
timestamp the same (SOURCE_DATE_EPOCH, the commit's time), fixed permissions,
no extra fields. The same files give the same bytes.

    make_zip.py FOLDER OUTPUT.zip   (the zip holds FOLDER's name as its top folder)
"""
import os
import sys
import time
import zipfile


def main(folder, output):
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip dates start in 1980
    top = os.path.basename(os.path.normpath(folder))
    paths = []
    for directory, _, files in os.walk(folder):
        for name in files:
            full = os.path.join(directory, name)
            paths.append((os.path.join(top, os.path.relpath(full, folder)).replace(os.sep, "/"), full))
    with zipfile.ZipFile(output, "w") as archive:
        directory_entry = zipfile.ZipInfo(top + "/", stamp)
        directory_entry.external_attr = (0o40755 << 16) | 0x10
        directory_entry.create_system = 3
        archive.writestr(directory_entry, b"")
        for name, full in sorted(paths):
            entry = zipfile.ZipInfo(name, stamp)
            entry.external_attr = 0o100644 << 16
            entry.create_system = 3
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(full, "rb") as source:
                archive.writestr(entry, source.read(), compresslevel=9)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
