"""Prints every live record of a DBF table as read by dbfread, one line per record:
FIELD=repr(value) joined by '|'. Exit status 3 when dbfread is not installed."""
import sys

try:
    import dbfread
except ImportError:
    sys.exit(3)

table = dbfread.DBF(sys.argv[1], encoding="cp437", char_decode_errors="strict")
for record in table:
    print("|".join(f"{name}={value!r}" for name, value in record.items()))
