"""Prints the names of the files that differ between two folders (missing
in one of them, or other bytes; the header date of each table, bytes 1-3,
masked) and exits 1 when there are any."""
import os
import sys


def files(folder):
    out = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            data = bytearray(f.read())
        if name.endswith(".dbf") and len(data) >= 4:
            data[1:4] = b"\0\0\0"
        out[name] = bytes(data)
    return out


a, b = files(sys.argv[1]), files(sys.argv[2])
diff = sorted(n for n in set(a) | set(b) if a.get(n) != b.get(n))
print(" ".join(diff))
sys.exit(1 if diff else 0)
