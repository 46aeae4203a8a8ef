#!/usr/bin/env python3
"""cbtool on a table whose structural index is missing or damaged.

The catalogue tables are built with cbtool create-catalogue; UNIT.CDX is then removed or
damaged in turn. check must name the lost index (exit 1) rather than fail to open; reindex must
fail and point at repair; tag and repair must rebuild the index from the records, after which
check passes and the dump in each tag's order equals the dump of the sound tables. repair on a
sound table replaces its tags with exactly the given ones; wrong repair arguments are usage
errors (exit 2).

A tag whose keys cannot be made (its expression area zeroed or changed) is named by check and
mended by repair; a field renamed in the table's header makes the given tags fail, leaving the
old index as it was, and tags over the fields the table has mend it. A record past the count is
judged by what the old index knows before the index is replaced: a count lowered by one is
raised again, an interrupted append's leftover or missing record is settled, and with no index
to tell, the record is kept and repair refuses. After each mend the table checks clean and
python3-dbf (an outside reader) reads every record back.

Usage: test_cbtool_repair.py CBTOOL CATALOGUE.CSV [PYTHON-WITH-DBF]
"""

import csv
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile

UNIT_TAGS = ["--tag", "ID", "ID", "--tag", "CATID_NAME", "CATID+UPPER(NAME)"]


def run(args):
    r = subprocess.run(args, capture_output=True, text=True, encoding="latin-1")
    return r.returncode, r.stdout, r.stderr


def make_catalogue(cbtool, source, folder):
    """The shipped catalogue made afresh in folder/sound; its path."""
    sound = os.path.join(folder, "sound")
    os.mkdir(sound)
    rc, _, err = run([cbtool, "create-catalogue", source, sound])
    if rc != 0:
        raise SystemExit("create-catalogue failed: " + err)
    return sound


class Checker:
    def __init__(self):
        self.problems = []

    def expect(self, what, ok, detail=""):
        if not ok:
            self.problems.append("%s %s" % (what, detail))


def damage_cases():
    def remove(cdx):
        os.remove(cdx)

    def cut(cdx):
        with open(cdx, "r+b") as f:
            f.truncate(100)

    def root_outside(cdx):
        with open(cdx, "r+b") as f:
            f.write(b"\x00\xfe\xff\xff")

    return [("missing", remove), ("cut to 100 bytes", cut), ("tag list root outside", root_outside)]


# python3-dbf's view of a table: its record count and each record's ID, in record order.
READBACK = """
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
print(len(t))
for r in t:
    print(str(r["id"]).strip())
t.close()
"""


def header_count(table):
    with open(table, "rb") as f:
        return struct.unpack("<I", f.read(8)[4:8])[0]


def set_header_count(table, count):
    with open(table, "r+b") as f:
        f.seek(4)
        f.write(struct.pack("<I", count))


def record_layout(table):
    with open(table, "rb") as f:
        head = f.read(12)
    return struct.unpack("<H", head[8:10])[0], struct.unpack("<H", head[10:12])[0]


def damage_expression(cdx, expr, to):
    """Overwrites the start of the key expression of the tag whose expression is expr: the tag
    header (1024 bytes at a page boundary) keeps the expression's place and length with its
    NUL at 508 and 510, and the expressions from 512."""
    with open(cdx, "r+b") as f:
        b = bytearray(f.read())
    found = 0
    for h in range(0, len(b) - 1024, 512):
        pos, length = struct.unpack("<HH", b[h + 508:h + 512])
        at = h + 512 + pos
        if b[h + 15] == 1 and length == len(expr) + 1 and b[at:at + len(expr)] == expr.encode():
            b[at:at + len(to)] = to
            found += 1
    if found != 1:
        raise SystemExit("the tag header of %s: %d found" % (expr, found))
    with open(cdx, "wb") as f:
        f.write(b)


def rename_field(table):
    with open(table, "r+b") as f:
        f.seek(33)
        f.write(b"X")  # the field ID is now IX


class Mend:
    """Copies of the sound catalogue damaged in turn, repaired, and read back."""

    def __init__(self, c, cbtool, python, folder, sound, dumps):
        self.c, self.cbtool, self.python = c, cbtool, python
        self.folder, self.sound, self.dumps = folder, sound, dumps
        self.records = header_count(os.path.join(sound, "UNIT.DBF"))

    def copy(self, name):
        work = os.path.join(self.folder, name)
        shutil.copytree(self.sound, work)
        return os.path.join(work, "UNIT.DBF")

    def read_back(self, label, table, count):
        if not self.python:
            return
        rc, out, err = run([self.python, "-c", READBACK, table])
        lines = out.split()
        ids = [row.split(",")[0] for row in self.dumps["ID"][1].splitlines()[1:]]
        self.c.expect(label + " python3-dbf reads the table back", rc == 0 and lines[:1] == [str(count)] and
                      sorted(lines[1:]) == sorted(ids[:count]), "(%d: %s %s)" % (rc, out[:60], err))

    def expect_sound(self, label, table, count):
        rc, out, err = run([self.cbtool, "check", table])
        self.c.expect(label + " check after the repair", rc == 0 and out == "", "(%d: %s%s)" % (rc, out, err))
        self.c.expect(label + " the count", header_count(table) == count, "(%d)" % header_count(table))
        if count == self.records:
            for tag in ("ID", "CATID_NAME"):
                self.c.expect(label + " every record by its key in " + tag,
                              run([self.cbtool, "dump", table, "--tag", tag]) == self.dumps[tag])
        self.c.expect(label + " no file left beside", not os.path.exists(table[:-3] + "CD~"))
        self.read_back(label, table, count)

    def repair(self, table, tags=UNIT_TAGS):
        return run([self.cbtool, "repair", table] + tags)

    def keys_cannot_be_made(self):
        for tag, expr in (("CATID_NAME", "CATID+UPPER(NAME)"), ("ID", "ID")):
            for how, to in (("zeroed", b"\0" * len(expr)), ("changed", b"Q")):
                label = "%s's expression %s:" % (tag, how)
                table = self.copy("expr-%s-%s" % (tag, how))
                damage_expression(table[:-3] + "CDX", expr, to)
                rc, out, _ = run([self.cbtool, "check", table])
                self.c.expect(label + " check names it", rc == 1 and "tag %s: its keys cannot be made" % tag in out,
                              repr(out))
                rc, out, err = self.repair(table)
                self.c.expect(label + " repair", rc == 0 and err == "", "(%d: %s)" % (rc, err))
                self.expect_sound(label, table, self.records)

    def field_renamed(self):
        label = "a field renamed in the header:"
        table = self.copy("field-renamed")
        rename_field(table)
        index = open(table[:-3] + "CDX", "rb").read()
        before = run([self.cbtool, "check", table])
        self.c.expect(label + " check names it", before[0] == 1 and "tag ID: its keys cannot be made" in before[1])
        rc, _, err = self.repair(table)
        self.c.expect(label + " the program's tags fail", rc == 1 and "unknown field ID" in err and
                      "UNIT.CDX" in err, "(%d: %s)" % (rc, err))
        self.c.expect(label + " the old index is kept", open(table[:-3] + "CDX", "rb").read() == index)
        self.c.expect(label + " check as before", run([self.cbtool, "check", table]) == before)
        rc, _, err = self.repair(table, ["--tag", "ID", "IX", "--tag", "CATID_NAME", "CATID+UPPER(NAME)"])
        self.c.expect(label + " tags over its fields", rc == 0, "(%d: %s)" % (rc, err))
        rc, out, err = run([self.cbtool, "check", table])
        self.c.expect(label + " check after the repair", rc == 0 and out == "", "(%d: %s%s)" % (rc, out, err))

    def shorter(self, name):
        """A copy whose last record was never appended, with an index over the others."""
        table = self.copy(name)
        head, length = record_layout(table)
        with open(table, "rb") as f:
            b = f.read()
        last = b[head + length * (self.records - 1):head + length * self.records]
        with open(table, "wb") as f:
            f.write(b[:head + length * (self.records - 1)] + b"\x1a")
        set_header_count(table, self.records - 1)
        rc, _, err = self.repair(table)
        self.c.expect(name + ": the shorter table", rc == 0, "(%d: %s)" % (rc, err))
        return table, head, length, last

    def leftovers(self):
        label = "a count lowered by one:"
        table = self.copy("count-lowered")
        set_header_count(table, self.records - 1)
        rc, _, err = self.repair(table)
        self.c.expect(label + " repair", rc == 0, "(%d: %s)" % (rc, err))
        self.expect_sound(label, table, self.records)

        label = "a count lowered by one, no index to tell:"
        table = self.copy("count-lowered-no-index")
        set_header_count(table, self.records - 1)
        with open(table[:-3] + "CDX", "r+b") as f:
            f.truncate(100)
        before = open(table, "rb").read()
        rc, _, err = self.repair(table)
        self.c.expect(label + " repair refuses and keeps the record", rc == 1 and "the record is kept" in err,
                      "(%d: %s)" % (rc, err))
        self.c.expect(label + " the table is as it was", open(table, "rb").read() == before)

        label = "an append's record past the count:"
        table, head, length, last = self.shorter("append-record-only")
        with open(table, "r+b") as f:
            f.seek(head + length * (self.records - 1))
            f.write(last + b"\x1a")
        rc, _, err = self.repair(table)
        self.c.expect(label + " repair", rc == 0, "(%d: %s)" % (rc, err))
        self.expect_sound(label, table, self.records - 1)

        label = "an append's count without its record:"
        table, _, _, _ = self.shorter("append-count-only")
        set_header_count(table, self.records)
        rc, _, err = self.repair(table)
        self.c.expect(label + " repair", rc == 0, "(%d: %s)" % (rc, err))
        self.expect_sound(label, table, self.records - 1)


def main(argv):
    if len(argv) not in (2, 3):
        raise SystemExit(__doc__)
    cbtool, source = argv[:2]
    python = argv[2] if len(argv) == 3 else None
    c = Checker()
    with tempfile.TemporaryDirectory() as folder:
        sound = make_catalogue(cbtool, source, folder)
        dumps = {tag: run([cbtool, "dump", os.path.join(sound, "UNIT.DBF"), "--tag", tag])
                 for tag in ("ID", "CATID_NAME")}
        for tag, (rc, out, _) in dumps.items():
            c.expect("the sound dump by %s" % tag, rc == 0 and out.count("\n") > 10)

        for name, damage in damage_cases():
            for rebuild in ("repair", "tag"):
                work = os.path.join(folder, "%s-%s" % (rebuild, name.replace(" ", "-")))
                shutil.copytree(sound, work)
                table = os.path.join(work, "UNIT.DBF")
                damage(os.path.join(work, "UNIT.CDX"))
                label = "%s, %s:" % (name, rebuild)

                rc, out, err = run([cbtool, "check", table])
                c.expect(label + " check exit", rc == 1, "(%d: %s)" % (rc, err))
                c.expect(label + " check names the lost index",
                         "UNIT.CDX" in out and "structural index is not open" in out, repr(out))
                rc, out, err = run([cbtool, "dump", table, "--tag", "ID"])
                c.expect(label + " dump still refuses the damaged table", rc == 1, "(%d)" % rc)
                rc, out, err = run([cbtool, "reindex", table])
                c.expect(label + " reindex fails and points at repair", rc == 1 and "cbtool repair" in err,
                         "(%d: %s)" % (rc, err))

                if rebuild == "repair":
                    rc, out, err = run([cbtool, "repair", table] + UNIT_TAGS)
                    tags = ("ID", "CATID_NAME")
                else:
                    rc, out, err = run([cbtool, "tag", table, "ID", "ID"])
                    tags = ("ID",)
                c.expect(label + " rebuild", rc == 0 and out == "" and err == "", "(%d: %s)" % (rc, err))
                rc, out, err = run([cbtool, "check", table])
                c.expect(label + " check after the rebuild", rc == 0 and out == "", "(%d: %s%s)" % (rc, out, err))
                for tag in tags:
                    c.expect(label + " dump by %s after the rebuild" % tag,
                             run([cbtool, "dump", table, "--tag", tag]) == dumps[tag])

        # On a sound table, repair leaves exactly the given tags.
        work = os.path.join(folder, "replace")
        shutil.copytree(sound, work)
        table = os.path.join(work, "UNIT.DBF")
        rc, out, err = run([cbtool, "repair", table, "--tag", "BYNAME", "UPPER(NAME)", "--unique", "--descending",
                            "--tag", "VISIBLE", "ID", "--for", "HIDE <> 'Y'"])
        c.expect("repair of a sound table", rc == 0, "(%d: %s)" % (rc, err))
        c.expect("check after replacing the tags", run([cbtool, "check", table])[0] == 0)
        c.expect("the old tag is gone", run([cbtool, "dump", table, "--tag", "ID"])[0] == 1)
        rc, out, _ = run([cbtool, "dump", table, "--tag", "BYNAME"])
        # The ASCII names, whose upper case and byte order Python shares with the engine.
        names = [row[3].upper() for row in csv.reader(io.StringIO(out))][1:]
        ascii_names = [n for n in names if n.isascii()]
        c.expect("BYNAME is unique and descending", rc == 0 and len(ascii_names) > 10 and
                 ascii_names == sorted(set(ascii_names), reverse=True), ascii_names[:5])
        c.expect("VISIBLE is there", run([cbtool, "dump", table, "--tag", "VISIBLE"])[0] == 0)

        mend = Mend(c, cbtool, python, folder, sound, dumps)
        mend.keys_cannot_be_made()
        mend.field_renamed()
        mend.leftovers()

        for args in (["repair"], ["repair", table], ["repair", table, "--unique"], ["repair", table, "--tag", "ID"],
                     ["repair", table, "--tag", "ID", "ID", "--for"], ["repair", table, "--tag", "ID", "ID", "x"]):
            rc, _, err = run([cbtool] + args)
            c.expect("usage: %s" % " ".join(args[:1] + args[2:]), rc == 2 and "usage" in err, "(%d)" % rc)

    for p in c.problems:
        print(p)
    print("cbtool on lost indexes: %s" % ("%d problems" % len(c.problems) if c.problems else "all rebuilt"))
    return 1 if c.problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
