#!/usr/bin/env python3
"""Opens the release zip and checks what a Windows user gets: the folder
layout, both binaries PE32 for Intel 80386 (the program a GUI one), imports
only from DLLs that every Windows has, exactly the nine undecorated exports,
no debug sections, the version in both version resources, and a guide that
explains every message the tool shows.

    check_release.py ZIP VERSION [SOURCE_ROOT]
(with SOURCE_ROOT: neither binary holds that path)
Prints one line per check and "N passed, N failed"; exit code 0 only when all pass.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "shell32.dll", "ole32.dll", "bcrypt.dll",
               "advapi32.dll", "msvcrt.dll", "comdlg32.dll", "shlwapi.dll", "oleaut32.dll"}
ENTRY_POINTS = sorted(["RV_AVICreatorInit", "RV_AVICreatorCreate", "RV_AVIStartRecord", "RV_AVIPutData",
                       "RV_AVIStopRecord", "RV_KTRtoAVI", "RV_AVICreatorDelete", "RV_AVICreatorCleanup",
                       "RV_AVIGetSwitchPercent"])
MESSAGES = ["加载动态库Transcoda.dll失败", "Transcoda.dll初始化错误", "error happend", "无效的输出目录，请重新选择",
            "无效的目录，请重新选择", "无效的源目录，请重新选择", "准备转换", "转换完成", "转换出错"]

results = []


def check(name, ok, detail=""):
    results.append(ok)
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + detail))


def objdump(*args):
    # objdump translates its headings: read them as the C locale writes them.
    env = dict(os.environ, LC_ALL="C", LANG="C")
    return subprocess.run(["i686-w64-mingw32-objdump", *args], capture_output=True, text=True, env=env).stdout


def fixed_file_version(data):
    """The file version of the VS_FIXEDFILEINFO in a PE's resources."""
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def check_binary(path, name, version, source_root):
    headers = objdump("-p", path)
    sections = objdump("-h", path)
    check(name + " is PE32 for Intel 80386", "file format pei-i386" in headers, headers[:200])
    subsystem = re.search(r"^Subsystem\s+(\w+)", headers, re.M)
    if name.endswith(".exe"):
        console = name == "ktr2avi.exe"
        check(name + (" is a console program" if console else " is a GUI program"),
              subsystem is not None and int(subsystem.group(1), 16) == (3 if console else 2),
              str(subsystem and subsystem.group(1)))
    imports = {m.lower() for m in re.findall(r"DLL Name: (\S+)", headers)}
    check(name + " imports only system DLLs", imports and imports <= SYSTEM_DLLS, str(sorted(imports)))
    debug = re.findall(r"\.debug\w*", sections)
    check(name + " has no debug sections", not debug, str(debug))
    with open(path, "rb") as f:
        data = f.read()
    strings = [("ProductVersion" in data.decode("utf-16-le", "replace")), (version + "\0").encode("utf-16-le") in data]
    check(name + " carries version " + version + " (fixed and text)", fixed_file_version(data) == version and all(strings),
          "%s %s" % (fixed_file_version(data), strings))
    if source_root:
        check(name + " holds no build path", source_root.encode() not in data)
    if name.endswith(".dll"):
        table = headers.split("[Ordinal/Name Pointer] Table", 1)[1].split("\n\n", 1)[0] \
            if "[Ordinal/Name Pointer] Table" in headers else ""
        exports = sorted(re.findall(r"\[\s*\d+\]\s+(\S+)", table))
        check(name + " exports exactly the nine undecorated names", exports == ENTRY_POINTS, str(exports))


def main(zip_path, version, source_root=None):
    check("the zip is named for its version", os.path.basename(zip_path) == "Reelport-%s-win32.zip" % version,
          os.path.basename(zip_path))
    with zipfile.ZipFile(zip_path) as archive, tempfile.TemporaryDirectory() as folder:
        names = sorted(archive.namelist())
        expected = ["Reelport/", "Reelport/LICENSE", "Reelport/README.txt", "Reelport/Reelport.exe",
                    "Reelport/Transcoda.dll", "Reelport/ktr2avi.exe", "Reelport/pictures-digest.py"]
        check("one folder Reelport/ with the program, the library, the command-line converter, the guide and the "
              "licence", names == sorted(expected), str(names))
        archive.extractall(folder)
        for binary in ("Reelport.exe", "Transcoda.dll", "ktr2avi.exe"):
            path = os.path.join(folder, "Reelport", binary)
            if os.path.exists(path):
                check_binary(path, binary, version, source_root)
        guide = open(os.path.join(folder, "Reelport", "README.txt"), "rb").read()
        check("the guide is UTF-8 with a byte order mark and Windows line ends",
              guide.startswith(b"\xef\xbb\xbf") and b"\r\n" in guide and b"\n" not in guide.replace(b"\r\n", b""))
        text = guide.decode("utf-8-sig")
        missing = [m for m in MESSAGES if m not in text]
        check("the guide explains every message and status", not missing, str(missing))
        check("the guide names the version", version in text)
        check("the guide has an English section", "Which recordings convert" in text and "How to use it" in text)
        check("the guide explains ktr2avi in both languages", text.count("ktr2avi") >= 4 and "--skip-existing" in text)
        licence = open(os.path.join(folder, "Reelport", "LICENSE")).read()
        check("the licence is MIT", licence.startswith("MIT License"))
    sums = os.path.join(os.path.dirname(zip_path), "SHA256SUMS")
    listed = open(sums).read().split() if os.path.exists(sums) else []
    actual = subprocess.run(["sha256sum", zip_path], capture_output=True, text=True).stdout.split()[0]
    check("SHA256SUMS beside the zip holds its checksum", listed[:2] == [actual, os.path.basename(zip_path)],
          str(listed))
    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
