#!/usr/bin/env python3
"""cbtool repair killed at moments spread over its run (real processes, POSIX).

The unit table of the shipped catalogue has the tags ID and CATID_NAME; each run repairs a copy
with two other tags and is killed (SIGKILL) after a delay that grows from nothing to past the
repair's own length. Whatever the kill hit, the table holds exactly the old tags or exactly the
new ones; a writer's open (cbtool reindex) brings an index the kill left out of step up to date;
check is then clean, a dump in each tag's order equals the dump of an unkilled table with those
tags, and a repair after it (past the file a dead one left beside) gives the new tags. Both
outcomes must be seen, or the kills never fell inside the repair.

Usage: test_cbtool_repair_kill.py CBTOOL CATALOGUE.CSV
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from test_cbtool_repair import Checker, make_catalogue, run

OLD = ("ID", "CATID_NAME")
NEW = ("BYNAME", "VISIBLE")
NEW_TAGS = ["--tag", "BYNAME", "UPPER(NAME)", "--tag", "VISIBLE", "ID", "--for", "HIDE <> 'Y'"]
RUNS = 40


def dumps(cbtool, table, tags):
    return {tag: run([cbtool, "dump", table, "--tag", tag]) for tag in tags}


def killed_repair(cbtool, table, delay):
    p = subprocess.Popen([cbtool, "repair", table] + NEW_TAGS, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    time.sleep(delay)
    p.send_signal(signal.SIGKILL)
    p.wait()


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    cbtool, source = argv
    c = Checker()
    expect = c.expect
    problems = c.problems

    with tempfile.TemporaryDirectory() as folder:
        sound = make_catalogue(cbtool, source, folder)
        old_dumps = dumps(cbtool, os.path.join(sound, "UNIT.DBF"), OLD)
        reference = os.path.join(folder, "reference")
        shutil.copytree(sound, reference)
        began = time.monotonic()
        rc, _, err = run([cbtool, "repair", os.path.join(reference, "UNIT.DBF")] + NEW_TAGS)
        length = time.monotonic() - began
        expect("the unkilled repair", rc == 0, err)
        new_dumps = dumps(cbtool, os.path.join(reference, "UNIT.DBF"), NEW)
        for tag, (rc, out, _) in list(old_dumps.items()) + list(new_dumps.items()):
            expect("the dump by %s" % tag, rc == 0 and out.count("\n") > 10)

        seen = {"old": 0, "new": 0}
        for i in range(RUNS):
            work = os.path.join(folder, "run%d" % i)
            shutil.copytree(sound, work)
            table = os.path.join(work, "UNIT.DBF")
            killed_repair(cbtool, table, length * 1.5 * i / RUNS)
            label = "kill %d:" % i
            has = {tag: run([cbtool, "dump", table, "--tag", tag])[0] == 0 for tag in OLD + NEW}
            which = ("old" if all(has[t] for t in OLD) and not any(has[t] for t in NEW) else
                     "new" if all(has[t] for t in NEW) and not any(has[t] for t in OLD) else None)
            expect(label + " the old tags or the new ones", which is not None, repr(has))
            if which is None:
                continue
            seen[which] += 1
            rc, _, err = run([cbtool, "reindex", table])
            expect(label + " a writer's open and reindex", rc == 0, "(%d: %s)" % (rc, err))
            rc, out, err = run([cbtool, "check", table])
            expect(label + " check", rc == 0 and out == "", "(%d: %s%s)" % (rc, out, err))
            want = old_dumps if which == "old" else new_dumps
            for tag, dump in want.items():
                expect(label + " the dump by " + tag, run([cbtool, "dump", table, "--tag", tag]) == dump)
            rc, _, err = run([cbtool, "repair", table] + NEW_TAGS)
            expect(label + " a repair after it", rc == 0 and run([cbtool, "check", table])[0] == 0, err)
            for tag, dump in new_dumps.items():
                expect(label + " repaired again, the dump by " + tag,
                       run([cbtool, "dump", table, "--tag", tag]) == dump)
            expect(label + " no file left beside", not os.path.exists(table[:-3] + "CD~"))
        expect("kills that left the old index", seen["old"] > 0, repr(seen))
        expect("kills that left the new index", seen["new"] > 0, repr(seen))

    for p in problems:
        print(p)
    print("cbtool repair killed %d times: %s, %s" % (RUNS, seen, "%d problems" % len(problems) if problems else
                                                     "every table whole"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
