#!/usr/bin/env python3
"""Builds and takes apart the inputs of the table fuzz target.

An input is the .DBF bytes, then optionally "<<CDX>>" and the .CDX bytes, then optionally
"<<FPT>>" and the .FPT bytes.

  frame.py OUT TABLE.DBF [INDEX.CDX|-] [MEMO.FPT|-]   frame files into one input
  frame.py --split INPUT DIR                          write DIR/T.DBF, T.CDX, T.FPT from an input
                                                      (to reproduce a crash with cbtool or a test)
"""
import os
import sys

CDX, FPT = b"<<CDX>>", b"<<FPT>>"


def frame(out, dbf, cdx=None, fpt=None):
    data = open(dbf, "rb").read()
    if cdx and cdx != "-":
        data += CDX + open(cdx, "rb").read()
    if fpt and fpt != "-":
        data += FPT + open(fpt, "rb").read()
    with open(out, "wb") as f:
        f.write(data)


def split(path, folder):
    data = open(path, "rb").read()
    marks = sorted((data.find(m), m) for m in (CDX, FPT) if data.find(m) >= 0)
    os.makedirs(folder, exist_ok=True)
    ends = [pos for pos, _ in marks] + [len(data)]
    with open(os.path.join(folder, "T.DBF"), "wb") as f:
        f.write(data[: ends[0]])
    for i, (pos, mark) in enumerate(marks):
        name = "T.CDX" if mark == CDX else "T.FPT"
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data[pos + len(mark): ends[i + 1]])


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--split":
        split(sys.argv[2], sys.argv[3])
    elif 3 <= len(sys.argv) <= 5 and not sys.argv[1].startswith("-"):
        frame(*sys.argv[1:])
    else:
        sys.exit(__doc__)
