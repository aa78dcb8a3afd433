#!/usr/bin/env python3
"""Print quality of the error-diffusion methods, measured on rendered flat patches.

usage: measure.py [--tarvisk BUILD/cli/tarvisk] [--tools DIR] [--methods m1,m4,...]
                  [--size 256] [--lead 32] [--work DIR] [--json OUT] [--png DIR]

For every method set-up below, one KCMY page is printed through the tarvisk program:
a column of flat patches, levels 8, 16, ..., 248 (every dye at the same level), each
`--lead` + `--size` rows high and `--size` samples wide.  The first `--lead` rows of
every patch (the error diffusion settling after the previous level) are left out;
the remaining square is measured with htquality.py's figures (numpy needed:
apt-get install python3-numpy; --tools is the folder that holds htquality.py).

Per method and dye it prints the mean and worst coverage error against the input
level, the median lf (low-frequency energy relative to white noise) and the mean
anisotropy.  For the methods whose cyan and magenta are diffused together it also
prints, for the light levels, how often a cyan dot falls on a magenta dot relative to
two independent patterns (0 = they always avoid each other, 1 = independent).
--png DIR writes 128 x 128 crops of some patches (cyan and magenta together) to look at.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# name: (halftone method, tarvisk print options)
# name: (halftone method, tarvisk print options, level densities of the colour dyes).
# Level densities: a level prints the value its tone-table band starts at (table 704:
# levels 1, 2, 3 stand for 160, 240 and 256); None = equal steps.
D704 = [0, 160 / 255, 240 / 255, 1.0]
SETUPS = {
    "m1": ("1", ["--product", "7", "--media", "plain", "--quality", "normal", "--levels", "2"], None),
    "m1-ml": ("1 (K 4, C 3 levels)", ["--product", "8", "--media", "plain", "--quality", "normal"], None),
    "m4": ("4", ["--product", "8", "--media", "plain", "--quality", "best", "--levels", "2"], None),
    "m5": ("5", ["--product", "17", "--media", "plain", "--quality", "normal"], None),
    "m6": ("6", ["--product", "17", "--media", "plain", "--quality", "best"], None),
    "m6-704": ("6 (tone 704)", ["--product", "21", "--media", "plain", "--quality", "best"], D704),
    "m6-707": ("6 (tone 707)", ["--product", "21", "--media", "11", "--quality", "best"], D704),
    "split": ("5 split", ["--product", "20", "--media", "plain", "--quality", "normal",
                          "--k-resolution", "600x600", "--k-levels", "2",
                          "--c-resolution", "300x300", "--c-levels", "4"], None),
}
LEVELS = list(range(8, 256, 8))
DYES = ["K", "C", "M", "Y"]


def write_pam(path, np, size, lead):
    rows = []
    for g in LEVELS:
        rows.append(np.full((lead + size, size, 4), g, np.uint8))
    a = np.concatenate(rows, axis=0)
    with open(path, "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n"
                % (a.shape[1], a.shape[0]))
        f.write(a.tobytes())


def write_png(path, rgb):
    import struct
    import zlib
    h, w, _ = rgb.shape
    raw = b"".join(b"\0" + rgb[y].tobytes() for y in range(h))

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def load_plane(pnmio, np, out, report, dye, density):
    for p in report["planes"]:
        if p["kind"].startswith(dye + " "):
            v = pnmio.read_pnm(os.path.join(out, p["file"]))
            v = np.asarray(v[0] if isinstance(v, tuple) else v)
            if p["file"].endswith(".pbm"):
                return v.astype(np.float64)
            v = np.minimum(v, p["levels"] - 1)
            if density and dye != "K" and p["levels"] == len(density):
                return np.asarray(density)[v]
            return v.astype(np.float64) / (p["levels"] - 1)
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tarvisk", default=os.path.join(ROOT, "build", "quality", "cli", "tarvisk"))
    ap.add_argument("--tools", default=os.path.join(os.path.dirname(ROOT), "shared", "tools"))
    ap.add_argument("--methods", default=",".join(SETUPS))
    ap.add_argument("--size", type=int, default=256)
    ap.add_argument("--lead", type=int, default=32)
    ap.add_argument("--work")
    ap.add_argument("--json")
    ap.add_argument("--png")
    a = ap.parse_args()
    sys.path.insert(0, a.tools)
    import htquality  # noqa: E402  (re-execs under a python3 with numpy when needed)
    import numpy as np  # noqa: E402
    import pnmio  # noqa: E402

    work = a.work or tempfile.mkdtemp(prefix="tarvisk-quality-")
    os.makedirs(work, exist_ok=True)
    pam = os.path.join(work, "patches.pam")
    write_pam(pam, np, a.size, a.lead)
    results = {}
    for name in a.methods.split(","):
        method, opts, density = SETUPS[name]
        out = os.path.join(work, name)
        subprocess.run([a.tarvisk, "print", pam, "-o", out, "--resolution", "300x300",
                        "--input-resolution", "300x300", "-q"] + opts, check=True)
        with open(os.path.join(out, "report.json")) as f:
            report = json.load(f)
        planes = {d: load_plane(pnmio, np, out, report, d, density) for d in DYES}
        res = {"method": method, "kernels": sorted({p["kernel"] for p in report["planes"]}),
               "dyes": {}}
        for d, v in planes.items():
            if v is None:
                continue
            scale = v.shape[0] // (len(LEVELS) * (a.lead + a.size))  # 2 for 600 dpi black
            per = []
            for i, g in enumerate(LEVELS):
                y0 = (i * (a.lead + a.size) + a.lead) * scale
                patch = v[y0:y0 + a.size * scale, :a.size * scale]
                r = htquality.analyse(patch, g)
                per.append({k: r.get(k) for k in ("level", "cov", "terr", "lf", "anis", "fp", "fg", "f50")})
            s = htquality.summary(per, 1, 254)
            res["dyes"][d] = {"terr_mean": s["terr_mean"], "terr_max": s["terr_max"],
                              "lf_median": s["lf_median"], "anis_mean": s["anis_mean"],
                              "patches": per}
        if planes["C"] is not None and planes["M"] is not None and planes["C"].shape == planes["M"].shape:
            ov = []
            for i, g in enumerate(LEVELS[:6]):
                y0 = i * (a.lead + a.size) + a.lead
                c = planes["C"][y0:y0 + a.size, :a.size] > 0
                m = planes["M"][y0:y0 + a.size, :a.size] > 0
                both = (c & m).mean()
                ind = c.mean() * m.mean()
                ov.append({"level": g, "overlap": float(both / ind) if ind else None,
                           "lf_union": htquality.analyse((c | m).astype(np.float64), 2 * g)["lf"]})
            res["cm"] = ov
        if a.png:
            os.makedirs(a.png, exist_ok=True)
            for g in (8, 24, 64, 128, 192):
                i = LEVELS.index(g)
                y0 = i * (a.lead + a.size) + a.lead
                img = np.full((128, 128, 3), 255, np.uint8)
                for d, col in (("C", (0,)), ("M", (1,))):
                    v = planes[d]
                    if v is None or v.shape[0] != planes["C"].shape[0]:
                        continue
                    dots = v[y0:y0 + 128, :128] > 0
                    if d == "K":
                        continue
                    for ch in col:
                        img[..., ch][dots] = 0
                # cyan = red channel removed, magenta = green removed, both = blue
                big = np.repeat(np.repeat(img, 4, axis=0), 4, axis=1)
                write_png(os.path.join(a.png, "%s-g%03d.png" % (name, g)), big)
        results[name] = res
        print("method %-14s %s" % (method, ", ".join(res["kernels"])))
        for d, s in res["dyes"].items():
            print("  %s  coverage error mean %.4f worst %.4f   lf median %.3f   anisotropy %.2f dB"
                  % (d, s["terr_mean"], s["terr_max"], s["lf_median"] or 0, s["anis_mean"] or 0))
        if "cm" in res:
            print("  C/M overlap vs independent: " + ", ".join(
                "g%d %.2f" % (o["level"], o["overlap"] or 0) for o in res["cm"]))
            print("  C|M union lf:               " + ", ".join(
                "g%d %.3f" % (o["level"], o["lf_union"] or 0) for o in res["cm"]))
    if a.json:
        with open(a.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
