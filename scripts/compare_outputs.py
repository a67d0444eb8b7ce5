#!/usr/bin/env python3
"""Runs two builds of pixloom-cli over the same inputs and compares every byte
they give: the files each command writes, its standard output and error, and
its exit status (all but the time stamp of a picture file). For reworks that must not change what the program does.

  scripts/compare_outputs.py OLD/pixloom-cli NEW/pixloom-cli [--work DIR]
                             [--window OLD/pixloom NEW/pixloom] [--bitmaps N]

The inputs are made here, the same every time: random 16-colour bitmaps (some
with colours the calculator lacks, some of the wrong size or depth), picture
files and backups drawn from the fuzz corpora and tests/data, and the import
pictures of tests/data. Exit status 0 when both builds gave the same bytes
everywhere, 1 otherwise, listing the first differences.
"""

import argparse
import filecmp
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The 16 colours of a 4-bit bitmap's table; the calculator has only some.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def bitmap(width, height, bits, pixels):
    """A bottom-up BMP with a BITMAPINFOHEADER; `pixels` is rows top first."""
    colours = 1 << bits if bits <= 8 else 0
    stride = ((width * bits + 31) // 32) * 4
    rows = []
    for row in reversed(pixels):
        if bits == 4:
            data = bytearray()
            for x in range(0, width, 2):
                hi = row[x]
                lo = row[x + 1] if x + 1 < width else 0
                data.append(hi << 4 | lo)
        elif bits == 8:
            data = bytearray(row)
        else:  # 24
            data = bytearray()
            for v in row:
                r, g, b = PALETTE[v % 16]
                data += bytes((b, g, r))
        data += bytes(stride - len(data))
        rows.append(bytes(data))
    image = b"".join(rows)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in (PALETTE * 16)[:colours])
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(image), 2835, 2835,
                       colours, 0)
    return header + info + table + image


def make_inputs(folder, generated=120):
    rnd = random.Random(20261216)
    made = {"bmp": [], "cat": [], "backup": [], "import": []}

    def put(kind, name, data):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        made[kind].append(name)

    # Green, red, blue and white are the calculator's under the Windows table;
    # black is too where it turns blue.
    calculator = [2, 9, 12, 15]
    for i in range(generated):
        palette = [calculator, calculator + [0], list(range(16))][i % 3]
        shape = rnd.choice(["noise", "blocks", "plain"])
        pixels = []
        for y in range(64):
            if shape == "noise":
                pixels.append([rnd.choice(palette) for _ in range(128)])
            elif shape == "blocks":
                pixels.append([palette[(x // 16 + y // 8) % len(palette)] for x in range(128)])
            else:
                pixels.append([palette[i % len(palette)]] * 128)
        put("bmp", f"gen{i:04}.bmp", bitmap(128, 64, 4, pixels))
    for i, (w, h, bits) in enumerate([(127, 64, 4), (128, 63, 4), (128, 64, 8), (128, 64, 24),
                                       (64, 32, 4)]):
        pixels = [[rnd.randrange(16) for _ in range(w)] for _ in range(h)]
        put("bmp", f"odd{i}.bmp", bitmap(w, h, bits, pixels))
    for i, name in enumerate(sorted(os.listdir(os.path.join(ROOT, "fuzz/corpus/bitmap_header")))):
        if i % 2 == 0:
            with open(os.path.join(ROOT, "fuzz/corpus/bitmap_header", name), "rb") as f:
                put("bmp", f"hdr{i:03}.bmp", f.read())

    for corpus, kind, step in (("cat_reading", "cat", 3), ("cat_file", "cat", 2),
                               ("backup", "backup", 2)):
        names = sorted(os.listdir(os.path.join(ROOT, "fuzz/corpus", corpus)))
        for i, name in enumerate(names[::step]):
            with open(os.path.join(ROOT, "fuzz/corpus", corpus, name), "rb") as f:
                put(kind, f"{corpus}{i:03}.cat", f.read())
    for name in sorted(os.listdir(os.path.join(ROOT, "tests/data/cat"))):
        with open(os.path.join(ROOT, "tests/data/cat", name), "rb") as f:
            data = f.read()
        put("backup" if "backup" in name else "cat", "data_" + name, data)

    for name in sorted(os.listdir(os.path.join(ROOT, "tests/data/import"))):
        if name.endswith(".py") or name.startswith("huge"):
            continue
        with open(os.path.join(ROOT, "tests/data/import", name), "rb") as f:
            put("import", "imp_" + name, f.read())
    return made


def commands(made):
    """(label, arguments) for every run, in order; later runs see earlier outputs."""
    runs = []
    for name in made["bmp"]:
        stem = name[:-4]
        runs.append((f"to-cat {name}", ["to-cat", "--ignore-invalid", name]))
        runs.append((f"to-cat blue {name}", ["to-cat", "--black-to-blue", "-o",
                                              stem + "_blue.cat", name]))
        runs.append((f"to-cat again {name}", ["to-cat", name]))  # answered No
        runs.append((f"to-cat m3 {name}", ["to-cat", "-y", "-m", "3", "--palette", "casio",
                                            "--black-to-blue", "--creator", "Müller ß",
                                            "--ignore-invalid", "-o", stem + "_m3.cat", name]))
        runs.append((f"to-cat empty creator {name}", ["to-cat", "-y", "--creator", "",
                                                       "--ignore-invalid", "-o",
                                                       stem + "_e.cat", name]))
    for name in made["bmp"][:40:4]:
        runs.append((f"to-cat abort {name}", ["to-cat", "-y", "-o", name[:-4] + "_a.cat", name]))
    written = [name[:-4] + ".Cat" for name in made["bmp"]]
    for name in made["cat"] + made["backup"] + written[:30]:
        stem = name.rsplit(".", 1)[0]
        runs.append((f"info {name}", ["info", name]))
        runs.append((f"info json {name}", ["info", "--json", name]))
        runs.append((f"check {name}", ["check", name]))
        runs.append((f"check json {name}", ["check", "--json", name]))
        runs.append((f"to-bmp {name}", ["to-bmp", "-y", "-o", stem + "_b.bmp", name]))
    for name in (made["cat"] + made["backup"])[::3]:
        stem = name.rsplit(".", 1)[0]
        runs.append((f"to-bmp png {name}", ["to-bmp", "-y", "--format", "png", "--look",
                                             "calculator", "--scale", "2", "-o",
                                             stem + "_p.png", name]))
        runs.append((f"to-bmp keep {name}", ["to-bmp", "--keep-temp", "-o", stem + "_k.bmp",
                                              name]))
    for name in made["backup"]:
        stem = name.rsplit(".", 1)[0]
        runs.append((f"extract {name}", ["extract", "-y", "-o", stem + "_x", name]))
        runs.append((f"extract again {name}", ["extract", "-o", stem + "_x", name]))
        runs.append((f"extract nonempty png {name}", ["extract", "-y", "--nonempty", "--format",
                                                       "png", "--scale", "3", "-o",
                                                       stem + "_xp.png", name]))
    for name in made["import"]:
        stem = name.rsplit(".", 1)[0]
        runs.append((f"import {name}", ["import", "-y", "-o", stem + "_i.cat", name]))
        runs.append((f"import crop {name}", ["import", "-y", "--fit", "crop", "--dither",
                                              "ordered", "-m", "5", "-o", stem + "_c.cat", name]))
        runs.append((f"import bmp {name}", ["import", "-y", "--bmp", "--fit", "stretch",
                                             "--dither", "none", "--look", "calculator", "-o",
                                             stem + "_i.bmp", name]))
    batch = made["bmp"][:8] + ["missing.bmp"]
    runs.append(("to-cat batch", ["to-cat", "-y", "--ignore-invalid", "-m", "2"] + batch))
    runs.append(("to-bmp batch", ["to-bmp", "-y"] + made["cat"][:8] + ["missing.cat"]))
    for usage in (["to-cat"], ["to-cat", "-m", "7", "x.bmp"], ["to-bmp", "--scale", "0", "x"],
                  ["import", "--fit", "round", "x"], ["extract", "-o", "a", "b", "c"],
                  ["nothing"], ["--help"], ["to-cat", "--help"], ["check"], ["info", "--jsn"]):
        runs.append(("usage " + " ".join(usage), usage))
    return runs


def window_runs(made):
    """The window's own command line, on inputs it converts without a question."""
    runs = []
    for i, name in enumerate(made["bmp"][:30:3]):
        runs.append((f"window {name}", ["w" + name, str(i % 8)]))
    data = [n for n in made["backup"] + made["cat"] if n.startswith("data_")]
    for name in data + made["backup"][1:3]:
        runs.append((f"window 2bmp {name}", ["w" + name, "2bmp"]))
    return runs


def run_window(program, folder, runs, log):
    """Each run gets a copy of its input of its own, so that no output exists yet."""
    env = dict(os.environ, LC_ALL="C.UTF-8", HOME=folder, QT_QPA_PLATFORM="offscreen",
               XDG_CONFIG_HOME=os.path.join(folder, "config"))
    with open(log, "ab") as out:
        for label, args in runs:
            shutil.copyfile(os.path.join(folder, args[0][1:]), os.path.join(folder, args[0]))
            try:
                done = subprocess.run([program] + args, cwd=folder, env=env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, timeout=30)
                status = str(done.returncode)
            except subprocess.TimeoutExpired:
                status = "timeout (a box is waiting)"
            out.write(f"== {label}: exit {status}\n".encode())


def run_all(cli, folder, runs, log):
    env = dict(os.environ, LC_ALL="C.UTF-8", HOME=folder)
    with open(log, "wb") as out:
        for label, args in runs:
            done = subprocess.run([cli] + args, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
            out.write(f"== {label}: exit {done.returncode}\n".encode())
            out.write(done.stdout)
            out.write(b"-- stderr\n")
            out.write(done.stderr)


# A picture file tells when it was written: the one line two runs may differ in.
STAMP = re.compile(rb"Time and date of conversion: [^\r\n]*")


def same_file(a, b):
    with open(a, "rb") as f:
        left = f.read()
    with open(b, "rb") as f:
        right = f.read()
    return left == right or STAMP.sub(b"", left) == STAMP.sub(b"", right)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--work", help="keep the two output folders here")
    parser.add_argument("--window", nargs=2, metavar=("OLD", "NEW"),
                        help="also the two builds' window programs, on their command line")
    parser.add_argument("--bitmaps", type=int, default=120,
                        help="how many random bitmaps to generate (default 120)")
    options = parser.parse_args()
    work = options.work or tempfile.mkdtemp(prefix="pixloom-compare-")
    os.makedirs(work, exist_ok=True)
    inputs = os.path.join(work, "inputs")
    shutil.rmtree(inputs, ignore_errors=True)
    os.makedirs(inputs)
    made = make_inputs(inputs, options.bitmaps)
    runs = commands(made)
    folders = []
    for side, cli in (("old", options.old), ("new", options.new)):
        folder = os.path.join(work, side)
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(inputs, folder)
        run_all(os.path.abspath(cli), folder, runs, os.path.join(work, side + ".log"))
        if options.window:
            program = options.window[0 if side == "old" else 1]
            run_window(os.path.abspath(program), folder, window_runs(made),
                       os.path.join(work, side + ".log"))
            shutil.rmtree(os.path.join(folder, "config"), ignore_errors=True)
        folders.append(folder)

    differences = []
    old_log, new_log = (os.path.join(work, s + ".log") for s in ("old", "new"))
    if not filecmp.cmp(old_log, new_log, shallow=False):
        differences.append("the commands' output and exit status (diff old.log new.log)")
    old_files, new_files = (sorted(os.listdir(f)) for f in folders)
    if old_files != new_files:
        differences.append("the files written: " + str(sorted(set(old_files) ^ set(new_files))[:20]))
    compared = 0
    for name in sorted(set(old_files) & set(new_files)):
        compared += 1
        if not same_file(os.path.join(folders[0], name), os.path.join(folders[1], name)):
            differences.append("file " + name)
    inputs_count = sum(len(v) for v in made.values())
    print(f"{inputs_count} inputs, {len(runs)} commands, {compared} files compared in {work}")
    for line in differences[:40]:
        print("differs: " + line)
    print("same bytes" if not differences else f"{len(differences)} differences")
    return 0 if not differences else 1


if __name__ == "__main__":
    sys.exit(main())
