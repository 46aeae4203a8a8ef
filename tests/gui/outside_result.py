"""What the python3-dbf scripts of the scenarios share: their result, written whole into the file
that the driver waits for (written beside and renamed, so that a reader that polls for it never
sees half of it), and a failure written as "ERROR: reason"."""
import os


def write_result(out, produce):
    try:
        text = produce()
    except Exception as error:  # the driver shows the reason instead of waiting in vain
        text = "ERROR: %s: %s\n" % (type(error).__name__, error)
    with open(out + ".part", "w", encoding="latin-1") as f:
        f.write(text)
    os.replace(out + ".part", out)
