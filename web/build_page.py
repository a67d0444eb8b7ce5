#!/usr/bin/env python3
"""Inlines the page's CSS, its JS and the core's module (with its WebAssembly
inside) into one HTML file that opens from disk without a server."""
import argparse
import pathlib


def script_text(text):
    # Nothing inside a <script> element may close it.
    return text.replace("</script", "<\\/script").replace("<!--", "<\\!--")


def memory_options(first, last):
    """The picture memory choices, three to a line of the template."""
    options = [f'<option value="{k}">{k}</option>' for k in range(first, last + 1)]
    lines = ["".join(options[i:i + 3]) for i in range(0, len(options), 3)]
    return "\n        ".join(lines)


def main():
    parser = argparse.ArgumentParser()
    for name in ("template", "css", "js", "core", "version", "output"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--memories", nargs=2, type=int, required=True,
                        metavar=("FIRST", "LAST"), help="the picture memories' numbers")
    args = parser.parse_args()
    page = pathlib.Path(args.template).read_text(encoding="utf-8")
    parts = {
        "/*@CSS@*/": pathlib.Path(args.css).read_text(encoding="utf-8"),
        "/*@CORE@*/": script_text(pathlib.Path(args.core).read_text(encoding="utf-8")),
        "/*@PAGE@*/": script_text(pathlib.Path(args.js).read_text(encoding="utf-8")),
        "@VERSION@": args.version,
        "@MEMORY_OPTIONS@": memory_options(*args.memories),
    }
    for mark, text in parts.items():
        if page.count(mark) != 1:
            raise SystemExit(f"{args.template}: {mark} must appear once")
        before, after = page.split(mark)
        page = before + text + after
    pathlib.Path(args.output).write_text(page, encoding="utf-8")


if __name__ == "__main__":
    main()
