#!/usr/bin/env python3
"""cbtool on a table whose structural index is missing or damaged.

The catalogue tables are built with cbtool create-catalogue; UNIT.CDX is then removed or
damaged in turn. check must name the lost index (exit 1) rather than fail to open; reindex must
fail and point at repair; tag and repair must rebuild the index from the records, after which
check passes and the dump in each tag's order equals the dump of the sound tables. repair on a
sound table replaces its tags with exactly the given ones; wrong repair arguments are usage
errors (exit 2).

Usage: test_cbtool_repair.py CBTOOL CATALOGUE.CSV
"""

import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile

UNIT_TAGS = ["--tag", "ID", "ID", "--tag", "CATID_NAME", "CATID+UPPER(NAME)"]


def run(args):
    r = subprocess.run(args, capture_output=True, text=True, encoding="latin-1")
    return r.returncode, r.stdout, r.stderr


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


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    cbtool, source = argv
    c = Checker()
    with tempfile.TemporaryDirectory() as folder:
        sound = os.path.join(folder, "sound")
        os.mkdir(sound)
        rc, _, err = run([cbtool, "create-catalogue", source, sound])
        if rc != 0:
            raise SystemExit("create-catalogue failed: " + err)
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
