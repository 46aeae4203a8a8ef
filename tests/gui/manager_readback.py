#!/usr/bin/env python3
"""Reads a catalogue table with python3-dbf, an xBase reader that shares no code with the
program's engine, for the manager scenarios' read-back.

    manager_readback.py OUT TABLE.DBF

Writes OUT as text: the field names on the first line, then one line per record in record
order: "*" for a record marked deleted or " " for a live one, then each field's text at its
full width, separated by the unit separator (0x1F). The file appears whole (written beside and
renamed), so a reader that polls for it never sees half of it; a failure writes "ERROR: reason".
"""
import sys


def main(table_path):
    import dbf

    table = dbf.Table(table_path)
    table.open(dbf.READ_ONLY)
    try:
        lines = ["\x1f".join(name.upper() for name in table.field_names)]
        for record in table:
            mark = "*" if dbf.is_deleted(record) else " "
            lines.append(mark + "\x1f".join(str(record[name]) for name in table.field_names))
    finally:
        table.close()
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    from outside_result import write_result

    write_result(sys.argv[1], lambda: main(sys.argv[2]))
