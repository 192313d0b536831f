#!/usr/bin/env python3
"""Checks that a screenshot of the whole screen shows the tool's main window
at GEOMETRY (WxH+X+Y, as xwininfo gave it) and nothing else: the window is
painted (mostly the dialog's light face colour, with dark text and frames on
it), and the screen around it is the private display's empty black.

  check_screenshot.py SHOT.png GEOMETRY"""
import re
import subprocess
import sys


def main():
    shot, geometry = sys.argv[1], sys.argv[2]
    w, h, x, y = map(int, re.fullmatch(r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", geometry).groups())
    ppm = subprocess.run(["convert", shot, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    width, height = int(header.group(1)), int(header.group(2))
    pixels = ppm[header.end():]
    failures = []
    if w < 300 or h < 200 or x < 0 or y < 0 or x + w > width or y + h > height:
        failures.append(f"window {geometry} is not a dialog inside the {width}x{height} screen")
        return report(failures)

    inside = {"light": 0, "dark": 0, "all": 0}
    outside_lit = 0
    for row in range(height):
        line = pixels[row * width * 3:(row + 1) * width * 3]
        for col in range(0, width, 2):  # every other column is plenty
            r, g, b = line[col * 3], line[col * 3 + 1], line[col * 3 + 2]
            if x <= col < x + w and y <= row < y + h:
                inside["all"] += 1
                if min(r, g, b) >= 200:
                    inside["light"] += 1
                elif max(r, g, b) <= 100:
                    inside["dark"] += 1
            elif r or g or b:
                outside_lit += 1

    light = inside["light"] / inside["all"]
    dark = inside["dark"] / inside["all"]
    if light < 0.5:
        failures.append(f"only {light:.0%} of the window is the dialog's light face colour (a black or foreign window?)")
    if dark < 0.002:
        failures.append(f"only {dark:.2%} of the window is dark: no text or frames drawn")
    if outside_lit > 0.01 * width * height / 2:
        failures.append(f"{outside_lit} pixels outside the window are lit: something else is on the screen")
    print(f"{shot}: window {geometry}, {light:.0%} face colour, {dark:.1%} dark, {outside_lit} lit pixels outside")
    return report(failures)


def report(failures):
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
