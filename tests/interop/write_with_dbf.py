"""Writes a DBF table with the dbf package: NAME C(10), AGE N(3,0), PRICE N(7,2),
BORN D, OK L; four records, the third marked deleted. Exit status 3 when dbf is missing."""
import datetime
import sys

try:
    import dbf
except ImportError:
    sys.exit(3)

table = dbf.Table(sys.argv[1], "NAME C(10); AGE N(3,0); PRICE N(7,2); BORN D; OK L",
                  dbf_type="db3", codepage="cp437")
table.open(mode=dbf.READ_WRITE)
rows = [("Ann", 31, 12.5, datetime.date(1990, 1, 2), True),
        ("Bob \u00fc", 7, -0.25, None, False),
        ("Gone", 99, 0, datetime.date(2000, 2, 29), None),
        ("", None, None, None, None)]
for row in rows:
    table.append(row)
with table[2] as record:
    dbf.delete(record)
table.close()
