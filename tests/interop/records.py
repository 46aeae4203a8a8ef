"""python3-dbf's view of a table the engine wrote: every record and field compared with what
the writer meant to store (its .expected file: one tab-separated line per record: deleted flag,
ID, NAME, QTY, DAY, CNT, FLAG, NOTE, with \\n, \\t and \\\\ escaped).

    records.py TABLE.dbf TABLE.expected
"""
import sys

import dbf


def unescape(s):
    out, i = [], 0
    while i < len(s):
        if s[i] == "\\" and i + 1 < len(s):
            out.append({"n": "\n", "t": "\t", "\\": "\\"}[s[i + 1]])
            i += 2
        else:
            out.append(s[i])
            i += 1
    return "".join(out)


def main():
    table = dbf.Table(sys.argv[1], codepage="cp1252")
    table.open(dbf.READ_ONLY)
    with open(sys.argv[2], encoding="latin-1") as f:
        expected = [line.rstrip("\n").split("\t") for line in f]
    problems = []
    if len(table) != len(expected):
        problems.append("%d records, expected %d" % (len(table), len(expected)))
    for n, (rec, exp) in enumerate(zip(table, expected), 1):
        deleted, id_, name, qty, day, cnt, flag, note = exp
        got = {
            "deleted": dbf.is_deleted(rec),
            "ID": (rec["id"] or "").rstrip(),
            "NAME": (rec["name"] or "").rstrip(),
            "QTY": rec["qty"],
            "DAY": rec["day"].strftime("%Y%m%d") if rec["day"] else "",
            "CNT": rec["cnt"],
            "FLAG": {True: "T", False: "F", None: ""}[rec["flag"]],
            "NOTE": rec["note"] or "",
        }
        want = {
            "deleted": deleted == "1",
            "ID": id_,
            "NAME": unescape(name),
            "QTY": float(qty) if qty else None,
            "DAY": day,
            "CNT": int(cnt),
            "FLAG": flag,
            "NOTE": unescape(note),
        }
        for k in want:
            a, b = got[k], want[k]
            if k == "QTY" and a is not None and b is not None:
                same = abs(a - b) < 1e-9
            else:
                same = a == b
            if not same:
                problems.append("record %d field %s: %r, expected %r" % (n, k, a, b))
    for p in problems[:20]:
        print(p)
    print("read %d records" % len(table))
    sys.exit(1 if problems else 0)


main()
