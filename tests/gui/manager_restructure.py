#!/usr/bin/env python3
"""Changes a catalogue table's fields and records with python3-dbf, an xBase writer that shares
no code with the program's engine, for the scenarios of tables that other programs wrote.

    manager_restructure.py OUT TABLE.DBF STEP ...

Each STEP, in order:
    narrow:FIELD:WIDTH    every number in FIELD written as the shortest text that reads back as
                          it, or rounded to as many digits as fit, then the field made WIDTH wide
    zeropad:FIELD:WIDTH   the field made WIDTH wide and every value left-padded with '0' to it
    rename:OLD:NEW        the field OLD renamed NEW
    retype:FIELD:SPEC     the field made anew as SPEC ("N(20,6)"), after the others, with each
                          record's value in it
    set:NAME:FIELD:TEXT   FIELD of every record whose NAME is NAME set to TEXT, in which \\xNN
                          stands for the byte NN

python3-dbf rewrites the records of a resized table in their order, so an index must be built
again afterwards; a rename and a set leave the index as it was. Writes OUT as "OK" or
"ERROR: reason", whole (written beside and renamed).
"""
import re
import sys


def fitted(text, width):
    """The number text as another program writes it into a field `width` wide."""
    text = text.strip()
    try:
        value = float(text)
    except ValueError:
        return text[:width]
    shortest = repr(value)
    if len(shortest) <= width:
        return shortest
    for digits in range(16, 0, -1):
        candidate = "%.*g" % (digits, value)
        if len(candidate) <= width:
            return candidate
    raise ValueError("%s does not fit %d characters" % (text, width))


def number_or_none(text):
    """A text as a numeric field holds it: its number, or nothing for a text that is none."""
    try:
        return float(text)
    except ValueError:
        return None


def unescape(text):
    return re.sub(r"\\x([0-9A-Fa-f]{2})", lambda m: chr(int(m.group(1), 16)), text)


def step(table, text):
    kind, _, rest = text.partition(":")
    if kind == "narrow":
        field, width = rest.split(":")
        field, width = field.lower(), int(width)
        for record in table:
            with record:
                record[field] = fitted(record[field], width)
        table.resize_field(field, width)
    elif kind == "zeropad":
        field, width = rest.split(":")
        field, width = field.lower(), int(width)
        table.resize_field(field, width)
        for record in table:
            with record:
                record[field] = record[field].strip().zfill(width)
    elif kind == "rename":
        old, new = rest.split(":")
        table.rename_field(old.lower(), new.lower())
    elif kind == "retype":
        field, spec = rest.split(":")
        field = field.lower()
        values = [record[field] for record in table]
        table.delete_fields(field)
        table.add_fields("%s %s" % (field, spec))
        numeric = spec.upper().startswith("N")
        for record, value in zip(table, values):
            with record:
                record[field] = number_or_none(value) if numeric else value
    elif kind == "set":
        name, field, value = rest.split(":", 2)
        found = False
        for record in table:
            if record["name"].rstrip() == name:
                with record:
                    record[field.lower()] = unescape(value)
                found = True
        if not found:
            raise KeyError("no record named " + name)
    else:
        raise ValueError("unknown step " + text)


def main(table_path, steps):
    import dbf

    table = dbf.Table(table_path)
    table.open(dbf.READ_WRITE)
    try:
        for text in steps:
            step(table, text)
    finally:
        table.close()
    return "OK\n"


if __name__ == "__main__":
    from outside_result import write_result

    write_result(sys.argv[1], lambda: main(sys.argv[2], sys.argv[3:]))
