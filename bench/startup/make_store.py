#!/usr/bin/env python3
"""A store file as a regedit export of a whole HKEY_CLASSES_ROOT leaves it
once imported: KEYS keys below HKEY_CLASSES_ROOT with a few values each (an
extension naming its file type, the type with its verb and command, a class
with its server), then the options key with its nine values.

    bench/startup/make_store.py KEYS > registry.reg
"""
import sys


def main():
    keys = int(sys.argv[1])
    out = ["Windows Registry Editor Version 5.00", ""]
    made = 0

    def key(path, values):
        nonlocal made
        if made < keys:
            made += 1
            out.extend(["[HKEY_CLASSES_ROOT\\" + path + "]", *values, ""])

    i = 0
    while made < keys:
        n, kind = str(i), "Type%dFile" % i
        clsid = "{%08X-1234-5678-9ABC-%012X}" % (i, i * 7919)
        key(".ext" + n, ['@="%s"' % kind, '"Content Type"="application/x-ext%s"' % n])
        key(kind, ['@="Type %s document"' % n, '"EditFlags"=dword:00010000'])
        key(kind + "\\shell", [])
        key(kind + "\\shell\\open", ['@="&Open"'])
        key(kind + "\\shell\\open\\command",
            ['@="\\"C:\\\\Program Files\\\\App%s\\\\app.exe\\" \\"%%1\\""' % n])
        key("CLSID\\" + clsid, ['@="Component %s"' % n])
        key("CLSID\\" + clsid + "\\InprocServer32",
            ["@=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,\\",
             "  00,00,00", '"ThreadingModel"="Apartment"'])
        i += 1
    out += ["[HKEY_LOCAL_MACHINE\\Software\\Varnholt\\Pixloom]",
            '"Convert to 1-6"=dword:00000001', '"Convert to X"=dword:00000000',
            '"CreatorInfo"="Creator: unknown."', '"Windows Colours"=dword:00000001',
            '"Black to Blue"=dword:00000000', '"LastDir"=""',
            '"Unloom Display Progress"=dword:00000001', '"Convert to Bmp"=dword:00000001',
            '"Delete Temporary Backup File"=dword:00000001', ""]
    sys.stdout.buffer.write(("\r\n".join(out) + "\r\n").encode())


if __name__ == "__main__":
    main()
