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


# ---- Job plans (the byte format of fuzz/job_plan.cpp, read front to back) ----

PRODUCTS = [7, 8, 9, 10, 11, 12, 13, 17, 18, 19, 20, 21, 22]
FORMATS = {"rgb24": 0, "chunky": 1, "index8": 2, "kcmy": 3, "rgb32": 6, "bgr24": 7}
DYE_COUNTS = {1: 0, 4: 1, 6: 2}
LEVELS = {2: 0, 4: 1, 8: 2, 3: 3}
OPS = {"configure": 0, "start_job": 1, "start_page": 2, "band": 3, "skip": 4, "end_page": 5, "end_job": 6,
       "save": 7, "restore": 8, "version": 9, "callbacks": 10, "seed": 11}
RASTERS = {"faithful": 0, "fail": 1, "null_record": 2, "fail_put": 3, "dye_count": 4, "levels": 5,
           "row_resolution": 6, "null_dyes": 7, "null_buffers": 8, "null_buffer_data": 9, "kinds": 10}


def u16(v):
    return struct.pack("<H", v)


def dye(levels=2, xm=0, ym=0, calibration=0):
    """xm, ym: indexes into the multiples 1, 2, 4, 2, 1, 3, 8, 0 of the input resolution."""
    return bytes((LEVELS[levels], xm | (ym << 3), calibration))


def width_byte(w):
    if w <= 200:
        return bytes((w,))
    if (w - 200) % 40 == 0 and (w - 200) // 40 + 200 < 255:
        return bytes(((w - 200) // 40 + 200,))
    return b"\xff" + u16(w)


def config(product=7, media=0, quality=0, halftoning=0, intensity=0, temperature=0, tone=0, saturation=0, gain=0,
           gray=0, force_gray=0, swap=0, fmt="rgb24", inres=0, width=64, dyes=4, black=None, colour=None, light=None):
    signed = lambda v: v % 5
    rare = lambda v: 0xF0 + v + 2 if v else 0
    out = bytes((PRODUCTS.index(product), media, quality, halftoning, signed(intensity), rare(temperature),
                 rare(tone), rare(saturation), signed(gain), gray | (force_gray << 1) | (swap << 2) |
                 (FORMATS[fmt] << 4), inres))
    out += width_byte(width) + bytes((DYE_COUNTS[dyes] | (8 if light else 0),))
    out += (black or dye()) + (colour or dye())
    return out + (light or b"")


def row(width=128, first=0, count=128, stride=0, pattern=1, seed=0, null=0, differ=0, fail=0, raw_width=0,
        raw_count=0):
    """width: x maxInputWidth / 128 (255: raw_width); first: x width / 256; count: x width / 128 (255: raw_count)."""
    out = bytes((width,)) + (u16(raw_width) if width == 255 else b"") + bytes((first, count))
    out += u16(raw_count) if count == 255 else b""
    return out + bytes((stride, pattern | (seed << 3), null | (differ << 1) | (fail << 2)))


def rows_arg(n):
    if n < 64:
        return bytes((n,))
    if n <= 64 + 2 * 190 and n % 2 == 0:
        return bytes((64 + (n - 64) // 2,))
    return b"\xff" + u16(n)


def calls(*ops):
    out = b""
    for op in ops:
        name, arg = op if isinstance(op, tuple) else (op, None)
        out += bytes((OPS[name],))
        if name in ("band", "skip"):
            out += rows_arg(arg)
        elif name in ("configure", "save", "restore", "version", "callbacks", "seed"):
            out += bytes((arg or 0,))
    return out


def plan(configs, rows, ops, diagnostics=0, switches=0, move=0, palette=(0, 0), rasters=(("faithful", 0),),
         release=0, method=None, fail_allocation=None):
    """method: a halftone method every selection record takes (None: the shipped ones);
    fail_allocation: the allocation after this many fails (None: none)."""
    flags = (0xD1 if diagnostics else 0) | (move << 1) | (4 if method is not None else 0)
    counts = len(configs) - 1 + ((0 if fail_allocation is None else fail_allocation + 1) << 2)
    out = bytes((flags, switches | ((method or 0) << 4), counts)) + b"".join(configs)
    out += bytes((len(rows) - 1,)) + b"".join(rows) + bytes(palette)
    out += bytes((len(rasters) - 1,)) + b"".join(bytes((RASTERS[m], p)) for m, p in rasters)
    return out + bytes((release,)) + calls(*ops)


def page(*bands):
    return ["start_page"] + [("band", n) for n in bands] + ["end_page"]


def job_seeds():
    mixed = [row(pattern=1), row(pattern=2, seed=3), row(first=64, count=32, pattern=5), row(pattern=0),
             row(width=127, pattern=4, seed=5), row(stride=1, pattern=2), row(stride=6, pattern=2)]
    one_page = ["configure", "start_job"] + page(6, 4) + ["end_job"]
    seeds = []
    for fmt in ("rgb24", "chunky", "index8", "kcmy"):
        for dyes in (1, 4, 6):
            product = 12 if dyes == 6 else 7
            seeds.append(("%s-%d" % (fmt, dyes),
                          plan([config(product=product, fmt=fmt, dyes=dyes, width=48)], mixed, one_page,
                               palette=(dyes, 9), release=0x5A)))
    # Split resolution: product 20, normal quality, plain media, black 600 dpi two levels, colour 300 dpi four.
    split = config(product=20, quality=1, media=0, dyes=4, black=dye(2, 1, 1), colour=dye(4), width=120)
    seeds.append(("split-resolution", plan([split], mixed, one_page, release=0x33)))
    seeds.append(("split-resolution-kcmy", plan([config(product=20, quality=1, dyes=4, black=dye(2, 1, 1),
                                                        colour=dye(4), width=64, fmt="kcmy")], mixed, one_page)))
    seeds.append(("colour-adjustment", plan([config(temperature=2, tone=-1, saturation=1, intensity=1, gain=-2)],
                                            mixed, one_page)))
    for levels in (2, 3, 4, 8):
        for halftoning in (1, 2):
            seeds.append(("levels-%d-%s" % (levels, "scatter" if halftoning == 1 else "pattern"),
                          plan([config(product=9, halftoning=halftoning, black=dye(levels, 1, 1),
                                       colour=dye(levels, 1, 1), media=3, width=40)], mixed, one_page)))
    for quality in range(3):
        for media in (0, 2, 5, 9):
            seeds.append(("product10-q%d-m%d" % (quality, media),
                          plan([config(product=10, quality=quality, media=media, dyes=4, width=40)], mixed, one_page)))
    seeds.append(("six-dye-fine", plan([config(product=12, dyes=6, black=dye(2, 1, 1), colour=dye(4, 1, 1),
                                               light=dye(2, 1, 1), width=40, fmt="chunky")], mixed, one_page)))
    seeds.append(("wide-long-band", plan([config(dyes=4, width=1000)], [row(pattern=2), row(pattern=4, seed=2)],
                                         ["configure", "start_job", "start_page", ("band", 100), "end_page",
                                          "end_job"], release=0xFF)))
    seeds.append(("save-restore", plan([config(dyes=4, width=40)], mixed,
                                       ["configure", "start_job", "start_page", ("band", 3), "save", ("band", 2),
                                        "restore", ("band", 3), ("save", 1), ("restore", 1), "end_page",
                                        "end_job"])))
    seeds.append(("reconfigure", plan([config(dyes=4, width=40), config(dyes=1, product=8, width=72, fmt="index8"),
                                       config(dyes=4, width=40, temperature=1)], mixed,
                                      ["configure", "start_job"] + page(4) + [("configure", 1)] + page(4) +
                                      [("configure", 2), "start_page", ("band", 2), ("configure", 0), ("band", 2),
                                       "end_page", "end_job"], palette=(1, 4))))
    seeds.append(("out-of-order", plan([config(dyes=4, width=32)], mixed,
                                       ["end_page", ("band", 1), "start_page", "configure", ("band", 2), ("skip", 3),
                                        "start_job", "start_job", "start_page", "start_page", ("skip", 5), ("band", 4),
                                        "end_job", ("band", 2), "end_page", ("version", 0), ("version", 1),
                                        ("configure", 128), ("callbacks", 255), "save", "restore"])))
    seeds.append(("null-slots", plan([config(dyes=4, width=32)], mixed,
                                     ["configure", "start_job", "start_page", ("callbacks", 1), ("band", 2),
                                      ("callbacks", 0x20), ("band", 2), ("callbacks", 0x40), ("band", 2),
                                      ("callbacks", 0x80), "save", ("band", 2), ("callbacks", 0), ("band", 2),
                                      "end_page", "end_job"])))
    hostile = [("faithful", 0), ("dye_count", 3), ("levels", 9), ("row_resolution", 2), ("null_dyes", 0),
               ("null_buffers", 0), ("null_buffer_data", 1), ("kinds", 0x41), ("null_record", 0), ("fail", 0),
               ("fail_put", 0)]
    for i in range(0, len(hostile), 3):
        seeds.append(("hostile-output-%d" % i, plan([config(dyes=4, width=40, black=dye(4, 1, 1))], mixed,
                                                    ["configure", "start_job"] + page(*[1] * 8) + ["end_job"],
                                                    rasters=[hostile[0]] + hostile[i:i + 3])))
    strides = [row(stride=s, pattern=p, seed=s) for s in range(8) for p in (2, 5)]
    seeds.append(("strides", plan([config(dyes=4, width=40, fmt="chunky")], strides[:8], one_page)))
    seeds.append(("strides-rgb24", plan([config(dyes=4, width=40)], strides[8:], one_page)))
    # KCMY planes at strides other than one byte: each sample is read at its own stride.
    seeds.append(("regression-kcmy-stride", plan([config(dyes=4, width=40, fmt="kcmy")],
                                                 [row(stride=5, pattern=2), row(stride=6, pattern=2, seed=1),
                                                  row(stride=2, pattern=5, seed=2)], one_page)))
    seeds.append(("raw-sizes", plan([config(dyes=4, width=40)],
                                    [row(width=255, raw_width=900, pattern=2), row(width=0, count=0), row(count=255, raw_count=5000, pattern=2),
                                     row(null=1, pattern=2), row(differ=1, pattern=2), row(fail=1)],
                                    one_page)))
    for switches in (1, 2, 4, 8, 15):
        seeds.append(("diagnostics-%d" % switches, plan([config(dyes=4, width=40, fmt="index8")], mixed, one_page,
                                                         diagnostics=1, switches=switches, palette=(2, 3))))
    for method in range(10):
        for levels in (2, 4):
            seeds.append(("method-%d-levels-%d" % (method, levels),
                          plan([config(product=9, media=3, dyes=4, black=dye(levels, 1, 1), colour=dye(levels),
                                       width=40)], mixed, one_page, method=method, release=0x69)))
    seeds.append(("method-3-square", plan([config(product=7, dyes=4, black=dye(2), colour=dye(2), width=40)],
                                          mixed, one_page, method=3)))
    for after in (0, 1, 2, 3, 5, 8, 12, 20, 30, 45):
        seeds.append(("memory-%d" % after, plan([config(product=9, media=3, dyes=4, width=40, black=dye(4, 1, 1),
                                                        colour=dye(4, 1, 1)),
                                                 config(dyes=6, product=12, width=40, black=dye(2, 1, 0),
                                                        colour=dye(2, 1, 0))], mixed,
                                                ["configure", "start_job"] + page(3) + [("configure", 1)] + page(2) +
                                                ["end_job"], fail_allocation=after, diagnostics=after % 2,
                                                switches=15)))
    seeds.append(("world-seed", plan([config(dyes=4, width=40), config(dyes=6, product=12, width=40,
                                                                       black=dye(2, 1, 0), colour=dye(2, 1, 0))],
                                     mixed, [("seed", 7), "configure", "start_job"] + page(3) + [("seed", 9)] + page(2) +
                                     [("configure", 1)] + page(3) + ["end_job"], release=0x3C)))
    # Captures and the image store of every format and dye set, blank rows and absent planes among them.
    capture_rows = mixed + [row(pattern=0), row(null=1, pattern=2), row(width=64, pattern=2, differ=1)]
    for switches in (4, 8):
        for fmt in ("chunky", "rgb24", "index8", "kcmy"):
            for dyes in (1, 6):
                six = dict(product=12, black=dye(2, 1, 0), colour=dye(2, 1, 0)) if dyes == 6 else {}
                seeds.append(("diagnostics-%d-%s-%d" % (switches, fmt, dyes),
                              plan([config(dyes=dyes, width=40, fmt=fmt, **six)], capture_rows[:8],
                                   ["configure", "start_job"] + page(4, 3) + page(2) + ["end_job"], diagnostics=1,
                                   switches=switches, palette=(3, 5))))
    # The planar capture reads each plane at its own stride and width.
    seeds.append(("regression-chunky-capture", plan([config(dyes=4, width=40, fmt="chunky")],
                                                    [row(stride=6, pattern=2), row(pattern=2, differ=1),
                                                     row(stride=5, pattern=2)], one_page, diagnostics=1,
                                                    switches=4)))
    seeds.append(("move-on-lock", plan([config(dyes=6, product=12, width=40)], mixed, one_page, move=1,
                                       release=0x0F)))
    return seeds


def sweep(folder):
    """Every product, media and quality with a spread of dye sets: candidates
    that `tarvisk_fuzz_job -merge=1 fuzz/corpus/job FOLDER` sifts, keeping
    those that reach code no committed seed reaches."""
    os.makedirs(folder, exist_ok=True)
    rows = [row(pattern=2, seed=1), row(pattern=1), row(first=64, count=32, pattern=5), row(pattern=4, seed=3)]
    dye_sets = [
        (1, dye(2), dye(2)), (1, dye(4, 1, 1), dye(2)), (1, dye(8), dye(2)), (1, dye(3, 1, 0), dye(2)),
        (4, dye(2), dye(2)), (4, dye(2, 1, 1), dye(2)), (4, dye(2, 1, 1), dye(4)), (4, dye(4), dye(4)),
        (4, dye(8), dye(8)), (4, dye(3, 1, 1), dye(3, 1, 1)), (4, dye(2, 1, 1), dye(2, 1, 1)),
        (4, dye(4, 2, 1), dye(4, 1, 1)), (6, dye(2, 1, 0), dye(2, 1, 0)), (6, dye(2, 1, 1), dye(2, 1, 1)),
        (6, dye(2, 2, 1), dye(2, 1, 1)),
    ]
    n = 0
    for product in PRODUCTS:
        for media in range(19):
            for quality in range(3):
                for count, black, colour in dye_sets:
                    for fmt in ("rgb24", "index8", "kcmy"):
                        data = plan([config(product=product, media=media, quality=quality, dyes=count, black=black,
                                            colour=colour, width=48, fmt=fmt)], rows,
                                    ["configure", "start_job"] + page(3, 2) + ["end_job"], palette=(1, 7),
                                    release=0x96)
                        with open(os.path.join(folder, "sweep%05d" % n), "wb") as f:
                            f.write(data)
                        n += 1
    # Every halftone method on every record, through the selection hook.
    for method in range(9):
        for product in PRODUCTS:
            for quality in range(3):
                for count, black, colour in dye_sets:
                    for fmt in ("rgb24", "kcmy"):
                        data = plan([config(product=product, media=3, quality=quality, dyes=count, black=black,
                                            colour=colour, width=48, fmt=fmt)], rows,
                                    ["configure", "start_job"] + page(3, 2) + ["end_job"], release=0x96, method=method)
                        with open(os.path.join(folder, "sweep%05d" % n), "wb") as f:
                            f.write(data)
                        n += 1
    # Non-square and finer dyes, measured dye amounts, and every working
    # colour table adjustment.
    more_sets = [(4, dye(2, 1, 0), dye(2, 1, 0)), (4, dye(2, 2, 1), dye(2, 2, 1)), (4, dye(4, 1, 0), dye(4, 1, 0)),
                 (1, dye(2, 1, 0), dye(2)), (4, dye(2, 1, 1, 120), dye(4, 0, 0, 200)), (4, dye(8, 1, 1, 60), dye(8, 0, 0, 250)),
                 (6, dye(2, 1, 1, 90), dye(2, 1, 1, 180))]
    modifiers = [{}, {"gray": 1}, {"force_gray": 1}, {"intensity": -2}, {"intensity": 2}, {"gain": -2}, {"gain": 1},
                 {"temperature": -2, "tone": 1}, {"saturation": 2, "temperature": 1}, {"tone": -2, "saturation": -1}]
    for product in PRODUCTS:
        for media in (0, 2, 3, 4, 7, 8, 9, 11):
            for quality in range(3):
                for count, black, colour in more_sets:
                    for modifier in modifiers:
                        data = plan([config(product=product, media=media, quality=quality, dyes=count, black=black,
                                            colour=colour, width=48, **modifier)], rows,
                                    ["configure", "start_job"] + page(3, 2) + ["end_job"], release=0x96)
                        with open(os.path.join(folder, "sweep%05d" % n), "wb") as f:
                            f.write(data)
                        n += 1
    print("%d candidates in %s" % (n, folder))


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
        bytes(rng.randrange(256) for _ in range(rng.randrange(8, 400)))  # keeps the configuration seeds as they were
        write("config", "seed%02d" % i, bytes(rng.randrange(256) for _ in range(rng.randrange(8, 80))))
    for name, data in job_seeds():
        write("job", name, data)


if __name__ == "__main__":
    import sys
    if len(sys.argv) == 3 and sys.argv[1] == "--sweep":
        sweep(sys.argv[2])
    else:
        main()
