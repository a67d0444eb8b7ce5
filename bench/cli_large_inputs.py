#!/usr/bin/env python3
"""Writes one large picture file or backup for bench/cli_large.sh.

    python3 bench/cli_large_inputs.py CASE PATH

CASE is one of:
  crlf          200,000,000 bytes of CR LF pairs and nothing else (not a backup)
  crlf-backup   "Data Name:Backup" and "%Data Record", then CR LF pairs up to
                200,000,000 bytes in all: a backup whose image is empty
  crlf-backup-1m  the same in 1,000,000 bytes: small enough for to-bmp to
                look at whole before its run, and of half a million lines
  backup-600k   a backup whose data lines decode to 600,000 bytes
  backup-ok     a backup whose data lines decode to 130,000 bytes, the most
                a backup may hold

A backup's data lines spell its image in upper-case hexadecimal, 16 bytes
(32 digits) a line, each line ended by CR LF, and its last line is "%End",
which is never decoded. Files are written in blocks of 1 MiB or so; none is
held in memory whole.
"""

import sys

CRLF_TOTAL = 200_000_000
BLOCK = 1 << 20  # bytes of CR LF pairs written at a time (even)
BACKUP_HEAD = b"Data Name:Backup\r\n%Data Record\r\n"
BACKUP_TAIL = b"%End\r\n"
LINE_BYTES = 16  # image bytes a data line spells
LINES_PER_BLOCK = 4096
PICTURE_TABLE = 1_039  # picture k's big-endian position at 1,037 + 2k
PICTURE_SIZE = 3_072


def write_crlf(out, count):
    """Writes `count` bytes (even) of CR LF pairs."""
    block = b"\r\n" * (BLOCK // 2)
    while count >= BLOCK:
        out.write(block)
        count -= BLOCK
    out.write(block[:count])


def image_byte(i):
    """Byte i of a made-up image: varied, so the pictures are not blank."""
    return (i * 37 + (i >> 8)) & 0xFF


def image_bytes(start, stop, size):
    """Bytes start to stop of an image of `size` bytes whose picture table puts
    the six pictures one after another from byte 2,048, when they fit."""
    data = bytearray(image_byte(i) for i in range(start, stop))
    for k in range(1, 7):
        position = 2_048 + (k - 1) * PICTURE_SIZE
        if position + PICTURE_SIZE > size:
            position = 0
        entry = PICTURE_TABLE + 2 * (k - 1)
        for at, value in ((entry, position >> 8), (entry + 1, position & 0xFF)):
            if start <= at < stop:
                data[at - start] = value
    return data


def write_backup(out, size):
    """Writes a backup whose data lines decode to an image of `size` bytes."""
    out.write(BACKUP_HEAD)
    step = LINE_BYTES * LINES_PER_BLOCK
    for start in range(0, size, step):
        data = image_bytes(start, min(start + step, size), size)
        out.write(b"".join(data[i:i + LINE_BYTES].hex().upper().encode() + b"\r\n"
                           for i in range(0, len(data), LINE_BYTES)))
    out.write(BACKUP_TAIL)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    case, path = sys.argv[1], sys.argv[2]
    with open(path, "wb") as out:
        if case == "crlf":
            write_crlf(out, CRLF_TOTAL)
        elif case == "crlf-backup":
            out.write(BACKUP_HEAD)
            write_crlf(out, CRLF_TOTAL - len(BACKUP_HEAD))
        elif case == "crlf-backup-1m":
            out.write(BACKUP_HEAD)
            write_crlf(out, 1_000_000 - len(BACKUP_HEAD))
        elif case == "backup-600k":
            write_backup(out, 600_000)
        elif case == "backup-ok":
            write_backup(out, 130_000)
        else:
            sys.exit(f"cli_large_inputs: unknown case {case!r}")


if __name__ == "__main__":
    main()
