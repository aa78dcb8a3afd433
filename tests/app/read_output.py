#!/usr/bin/python3
"""Reads what the printer application wrote to a file: device (one PBM image
per dye and page) and prints one JSON object: the pages, each with its dyes'
kind, size, dot count and the dots in the top and bottom margin bands."""
import json
import re
import sys

MARGIN_ROWS = 120  # 0.2 in at 600 dpi: inside the quarter-inch page margin

def popcount(data):
    return int.from_bytes(data, "big").bit_count()

def read(path):
    data = open(path, "rb").read()
    pos, pages = 0, {}
    head = re.compile(rb"P4\n# tarvisk page (\d+) dye (\d+) (\d+) (\d+)x(\d+)\n(\d+) (\d+)\n")
    while pos < len(data):
        m = head.match(data, pos)
        if not m:
            raise SystemExit(f"{path}: no image header at byte {pos}")
        page, kind, levels, xres, yres, w, h = (int(v) for v in m.groups())
        row = (w + 7) // 8
        start, end = m.end(), m.end() + row * h
        if end > len(data):
            raise SystemExit(f"{path}: page {page} dye {kind} is cut short ({len(data) - start} of {row * h} bytes)")
        bits = data[start:end]
        pages.setdefault(page, []).append({
            "kind": kind, "levels": levels, "xres": xres, "yres": yres, "width": w, "height": h,
            "dots": popcount(bits),
            "top": popcount(bits[:row * MARGIN_ROWS]),
            "bottom": popcount(bits[row * (h - MARGIN_ROWS):]),
        })
        pos = end
    return [{"page": p, "dyes": pages[p]} for p in sorted(pages)]

if __name__ == "__main__":
    json.dump({path: read(path) for path in sys.argv[1:]}, sys.stdout)
