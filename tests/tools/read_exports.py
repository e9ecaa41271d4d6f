"""Reads a kdtool export with an independent reader and prints one line per entry:
family name|given name|the telephone numbers' digits, sorted. Exit 3: reader missing."""
import csv
import re
import sys


def digits(number):
    d = re.sub(r"\D", "", number)
    return d[1:] if len(d) == 11 and d.startswith("1") else d


def line(family, given, numbers):
    return "|".join([family, given, ",".join(sorted(digits(n) for n in numbers if digits(n)))])


def read_vcard(path):
    import vobject
    with open(path, encoding="utf-8", newline="") as f:
        for card in vobject.readComponents(f.read()):
            n = card.n.value
            yield line(n.family, n.given, [t.value for t in card.contents.get("tel", [])])


def read_csv(path):
    with open(path, encoding="utf-8", newline="") as f:
        for row in csv.DictReader(f):
            yield line(row["Last Name"], row["First Name"],
                       [row["Phone %d - Value" % k] for k in (1, 2, 3)])


def read_ldif(path):
    import ldif
    with open(path, "rb") as f:
        parser = ldif.LDIFRecordList(f)
        parser.parse()
    for _dn, entry in parser.all_records:
        text = lambda name: [v.decode("utf-8") for v in entry.get(name, [])]
        numbers = []
        for name in ("telephoneNumber", "homePhone", "mobile", "pager", "facsimileTelephoneNumber"):
            numbers += text(name)
        yield line("".join(text("sn")), "".join(text("givenName")), numbers)


def main():
    kind, path = sys.argv[1], sys.argv[2]
    try:
        reader = {"vcard": read_vcard, "csv": read_csv, "ldif": read_ldif}[kind]
        for entry in sorted(reader(path)):
            print(entry)
    except ImportError:
        sys.exit(3)


main()
