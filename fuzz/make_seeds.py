#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (run by hand; the seeds are
committed).  Image seeds: small PNG (RGB, gray, palette, RGBA, 16-bit), PNM,
PAM (RGB, GRAYSCALE, CMYK) and JPEG (with cjpeg when installed).  Job and
configuration seeds: a spread of byte strings that decode to varied set-ups."""
import os
import random
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, color_type, depth, rows, palette=None):
    raw = b"".join(b"\0" + r for r in rows)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 0))
    if palette:
        out += chunk(b"PLTE", palette)
    return out + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def write(folder, name, data):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def main():
    w, h = 12, 5
    rgb = [b"".join(bytes((x * 20 % 256, y * 50 % 256, (x * y * 7) % 256)) for x in range(w)) for y in range(h)]
    gray = [bytes((x * 21 + y * 3) % 256 for x in range(w)) for y in range(h)]
    write("image", "rgb.png", png(w, h, 2, 8, rgb))
    write("image", "gray.png", png(w, h, 0, 8, gray))
    write("image", "gray1.png", png(16, 2, 0, 1, [b"\xaa\x55", b"\x0f\xf0"]))
    write("image", "rgba.png", png(w, h, 6, 8, [b"".join(bytes((x * 20 % 256, 10, 200, x * 21 % 256)) for x in range(w))] * h))
    write("image", "rgb16.png", png(2, 2, 2, 16, [bytes(range(12)), bytes(range(12, 24))]))
    write("image", "palette.png", png(w, h, 3, 8, [bytes(x % 4 for x in range(w))] * h,
                                      palette=bytes((255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255))))
    write("image", "rgb.ppm", b"P6\n%d %d\n255\n" % (w, h) + b"".join(rgb))
    write("image", "gray.pgm", b"P5\n# a comment\n%d %d\n255\n" % (w, h) + b"".join(gray))
    write("image", "rgb.pam", b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" % (w, h) + b"".join(rgb))
    write("image", "gray.pam", b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n" % (w, h)
          + b"".join(gray))
    write("image", "cmyk.pam", b"P7\nWIDTH 4\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n" + bytes(range(32)))
    ppm = os.path.join(HERE, "corpus", "image", "rgb.ppm")
    for name, args in (("rgb.jpg", []), ("gray.jpg", ["-grayscale"]), ("progressive.jpg", ["-progressive"])):
        try:
            data = subprocess.run(["cjpeg", "-quality", "60"] + args + [ppm], capture_output=True, check=True).stdout
            write("image", name, data)
        except (OSError, subprocess.CalledProcessError):
            pass
    rng = random.Random(7)
    for i in range(24):
        write("job", "seed%02d" % i, bytes(rng.randrange(256) for _ in range(rng.randrange(8, 400))))
        write("config", "seed%02d" % i, bytes(rng.randrange(256) for _ in range(rng.randrange(8, 80))))


if __name__ == "__main__":
    main()
