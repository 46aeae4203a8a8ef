#!/usr/bin/env bash
# The real FoxPro tables: every tag walks in the engine as Perl XBase walks it; copies changed
# by the engine (appends, edits, deletions) still read correctly in Perl XBase, every tag in
# the order its records demand.
#   run_samples.sh WRITER SRCDIR SAMPLES
set -euo pipefail
writer=$1 src=$2 samples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

n=0
for cdx in "$samples"/*/*.cdx "$samples"/*/*.CDX; do
  base=${cdx%.*}
  dbf=
  for e in dbf DBF; do [ -f "$base.$e" ] && dbf=$base.$e; done
  [ -n "$dbf" ] || continue
  diff <("$writer" walk "$dbf") <(perl "$src/tags.pl" walk "$cdx")
  n=$((n + 1))
done
[ "$n" -ge 12 ] || { echo "only $n sample indexes found"; exit 1; }

for f in vfp9-northwind/orderdetails.dbf vfp9-northwind/orderdetails.cdx vfp-foxprodb/calls.dbf \
         vfp-foxprodb/calls.CDX vfp-foxprodb/calls.FPT vfp-foxprodb/setup.dbf vfp-foxprodb/setup.CDX \
         foxpro2-and-misc/rooms.dbf foxpro2-and-misc/rooms.cdx foxpro2-and-misc/dbase_f5.dbf \
         foxpro2-and-misc/dbase_f5.fpt; do
  cp "$samples/$f" "$work/"
  chmod u+w "$work/$(basename "$f")"
done
"$writer" change "$work"
for t in orderdetails:cdx calls:CDX setup:CDX rooms:cdx; do
  name=${t%%:*} ext=${t##*:}
  perl "$src/tags.pl" expect "$work/$name.dbf" "$work/$name.$ext"
  diff <("$writer" walk "$work/$name.dbf") <(perl "$src/tags.pl" walk "$work/$name.$ext")
done
perl -MXBase -e '$t = XBase->new(shift) or die XBase->errstr; for (0 .. $t->last_record) { $t->get_record($_) or die $t->errstr } print "dbase_f5: ", $t->last_record + 1, " records\n"' "$work/dbase_f5.dbf"
echo "interop: $n sample indexes agree with Perl XBase; changed copies read correctly"
