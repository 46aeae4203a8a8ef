#!/usr/bin/env python3
"""Writes a unit table's offset and reciprocal fields with python3-dbf, an xBase writer that
shares no code with the program's engine, for the scenarios of tables that another program
wrote.

    manager_scalefields.py OUT UNIT.DBF [NAME=OFFSET,FLAG ...]

Adds OFFSET C(23) and RECIPROCAL C(1) when the table lacks them (python3-dbf rewrites the file
with the new fields, every record in its place, so the index keys still hold), then stores the
two texts for each unit of that NAME. Writes OUT as "OK" or "ERROR: reason", whole (written
beside and renamed).
"""
import sys


def main(table_path, settings):
    import dbf

    wanted = {}
    for setting in settings:
        name, _, texts = setting.partition("=")
        offset, _, flag = texts.partition(",")
        wanted[name] = (offset, flag)
    table = dbf.Table(table_path)
    table.open(dbf.READ_WRITE)
    try:
        names = [name.upper() for name in table.field_names]
        if "OFFSET" not in names:
            table.add_fields("OFFSET C(23); RECIPROCAL C(1)")
        found = set()
        for record in table:
            name = record.name.rstrip()
            if name in wanted:
                with record:
                    record.offset, record.reciprocal = wanted[name]
                found.add(name)
        missing = set(wanted) - found
        if missing:
            raise KeyError("no unit named " + ", ".join(sorted(missing)))
    finally:
        table.close()
    return "OK\n"


if __name__ == "__main__":
    from outside_result import write_result

    write_result(sys.argv[1], lambda: main(sys.argv[2], sys.argv[3:]))
