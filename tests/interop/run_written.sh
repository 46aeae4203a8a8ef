#!/usr/bin/env bash
# Tables the engine writes, judged by outside readers: Perl XBase walks every tag of the
# index and compares it with what the records (as Perl XBase reads them) demand; python3-dbf
# reads every record and field and compares them with what the writer meant to store; the
# engine's own walk of each tag is the one Perl XBase sees; and cbtool's commands run on it.
#   run_written.sh WRITER CBTOOL SRCDIR PYTHON
set -euo pipefail
writer=$1 cbtool=$2 src=$3 python=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

"$writer" written "$work"
perl "$src/tags.pl" expect "$work/load.dbf" "$work/load.cdx"
"$python" "$src/records.py" "$work/load.dbf" "$work/load.expected"
diff <("$writer" walk "$work/load.dbf") <(perl "$src/tags.pl" walk "$work/load.cdx")

# cbtool: a new tag, found consistent, then a rebuilt index that Perl XBase still reads.
"$cbtool" tag "$work/load.dbf" NAMEONLY "NAME" --unique
"$cbtool" check "$work/load.dbf"
"$cbtool" reindex "$work/load.dbf"
"$cbtool" check "$work/load.dbf"
perl "$src/tags.pl" expect "$work/load.dbf" "$work/load.cdx"
diff <("$writer" walk "$work/load.dbf") <(perl "$src/tags.pl" walk "$work/load.cdx")
# The dump is CSV of the live records in tag order: a header and one row per live record,
# their IDs ascending.
live=$(grep -c '^0' "$work/load.expected")
"$cbtool" dump "$work/load.dbf" --tag ID > "$work/dump.csv"
"$python" - "$work/dump.csv" "$live" <<'PY'
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="", encoding="latin-1")))
assert rows[0][:3] == ["ID", "NAME", "QTY"], rows[0]
assert len(rows) - 1 == int(sys.argv[2]), (len(rows) - 1, sys.argv[2])
ids = [r[0] for r in rows[1:]]
assert ids == sorted(ids), "dump not in tag order"
PY
# Damage found: a key byte changed in the middle of the index.
printf '\x7f' | dd of="$work/load.cdx" bs=1 seek=$(( $(stat -c %s "$work/load.cdx") / 2 + 300 )) conv=notrunc status=none
if "$cbtool" check "$work/load.dbf" > "$work/problems"; then echo "check missed a damaged index"; exit 1; fi
[ -s "$work/problems" ]
echo "interop: written tables read back by Perl XBase and python3-dbf"
