#!/usr/bin/env python3
"""How well a run recovers velk-generate's planted points.

    bench/recovery.py RUN_FOLDER TRUTH_CSV

RUN_FOLDER holds a two-dimensional run of velk-generate's votes (its result
file VELK25.DAT, legislator records "(I6,1X,12A1,2I6,50F8.3)"); TRUTH_CSV is
velk-generate's --truth file. The recovered points are rotated (or
reflected) onto the true ones by the orthogonal map that fits them best
(both centred), and the script prints the Pearson correlation of each
dimension after the rotation and their mean: the rotated correlation with
the truth. Standard library only.
"""
import csv
import math
import sys


def points(result_file):
    found = {}
    with open(result_file) as f:
        next(f)  # the header
        for line in f:
            name = line[7:19].strip()
            if not name.startswith("L") or len(line) < 31 + 32:
                continue
            values = [float(line[k:k + 8]) for k in range(31, 31 + 32, 8)]
            found[name] = values[2:4]
    return found


def centred(rows):
    n = len(rows)
    means = [sum(r[k] for r in rows) / n for k in range(2)]
    return [[r[k] - means[k] for k in range(2)] for r in rows]


def correlation(a, b):
    ma, mb = sum(a) / len(a), sum(b) / len(b)
    sab = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    saa = sum((x - ma) ** 2 for x in a)
    sbb = sum((y - mb) ** 2 for y in b)
    return sab / math.sqrt(saa * sbb) if saa > 0 and sbb > 0 else 0.0


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    run, truth_file = sys.argv[1], sys.argv[2]
    recovered = points(run.rstrip("/") + "/VELK25.DAT")
    truth = {}
    with open(truth_file) as f:
        for row in csv.DictReader(f):
            truth[row["name"]] = [float(row["dim1"]), float(row["dim2"])]
    names = [n for n in truth if n in recovered]
    x = centred([recovered[n] for n in names])
    t = centred([truth[n] for n in names])
    m = [[sum(x[i][a] * t[i][b] for i in range(len(names))) for b in range(2)] for a in range(2)]
    # The best rotation and the best reflection of the plane; the larger
    # trace of R'M wins.
    best = None
    for reflect in (False, True):
        if reflect:
            theta = math.atan2(m[0][1] + m[1][0], m[0][0] - m[1][1])
            r = [[math.cos(theta), math.sin(theta)], [math.sin(theta), -math.cos(theta)]]
        else:
            theta = math.atan2(m[0][1] - m[1][0], m[0][0] + m[1][1])
            r = [[math.cos(theta), math.sin(theta)], [-math.sin(theta), math.cos(theta)]]
        trace = sum(r[a][b] * m[a][b] for a in range(2) for b in range(2))
        if best is None or trace > best[0]:
            best = (trace, r)
    r = best[1]
    rotated = [[sum(p[a] * r[a][b] for a in range(2)) for b in range(2)] for p in x]
    rs = [correlation([p[k] for p in rotated], [q[k] for q in t]) for k in range(2)]
    print("legislators %d  r1 %.4f  r2 %.4f  mean %.4f" % (len(names), rs[0], rs[1], (rs[0] + rs[1]) / 2))


if __name__ == "__main__":
    main()
