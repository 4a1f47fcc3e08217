#!/usr/bin/env python3
"""Turns the hand-written serialized file fixtures into binary seed inputs.

Usage: make_seed_corpus.py <output folder>
"""
import pathlib
import sys


def parse(text):
    out = bytearray()
    pending = None
    i = 0
    while i < len(text):
        c = text[i]
        if c == '#':
            while i < len(text) and text[i] != '\n':
                i += 1
            continue
        if c == '"':
            i += 1
            while text[i] != '"':
                out.append(ord(text[i]))
                i += 1
        elif c in '0123456789abcdefABCDEF':
            value = int(c, 16)
            if pending is None:
                pending = value
            else:
                out.append(pending * 16 + value)
                pending = None
        i += 1
    return bytes(out)


def main():
    output = pathlib.Path(sys.argv[1])
    output.mkdir(parents=True, exist_ok=True)
    fixtures = pathlib.Path(__file__).resolve().parents[2] / 'Fixtures'
    for fixture in sorted(fixtures.glob('assetfile_*.hex')):
        (output / fixture.stem).write_bytes(parse(fixture.read_text()))


if __name__ == '__main__':
    main()
