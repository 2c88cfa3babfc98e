"""The memory that turning a table of votes into the library's codes costs.

Makes a legislators x roll calls table of random yea, nay and missing votes
in the chosen kind, then converts it as velk.scale does before it calls the
library, and prints the peak resident size of the process before and after
the conversion (the size of the table itself is in the first). Run with the
installed module on PYTHONPATH (Linux: the peak is read from /proc), e.g.

    /usr/bin/python3 python/bench/input_memory.py 10000 --kind int8

Kinds: int8 (digit codes), float (1/0/NaN), Int64 (pandas' nullable
integers, 1/0/<NA>) and object (1/0/None), the last three in a DataFrame.
"""

import argparse
import time

import numpy as np
import pandas as pd

from velk import _coding


def status_mb(field: str) -> float:
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024.0
    raise SystemExit(f"no {field} in /proc/self/status")


def reset_peak() -> None:
    """Starts the peak resident size (VmHWM) again from the present one."""
    with open("/proc/self/clear_refs", "w") as refs:
        refs.write("5")


def table(n: int, m: int, kind: str):
    rng = np.random.default_rng(1)
    codes = np.empty((n, m), dtype=np.int8)
    for start in range(0, n, 500):  # in slices, so that making the table costs little beside it
        draw = rng.random((min(500, n - start), m), dtype=np.float32)
        codes[start:start + 500] = np.where(draw < 0.55, 1, np.where(draw < 0.95, 6, 9))
    if kind == "int8":
        return codes
    if kind == "float":
        return pd.DataFrame(np.where(codes == 9, np.nan, (codes == 1).astype(np.float64)))
    if kind == "Int64":
        frame = pd.DataFrame((codes == 1).astype(np.int8)).astype("Int64")
        return frame.mask(pd.DataFrame(codes == 9))
    if kind == "object":
        return pd.DataFrame(np.where(codes == 9, None, (codes == 1).astype(np.int64)).astype(object))
    raise SystemExit(f"unknown kind {kind!r}")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("legislators", type=int)
    parser.add_argument("rollcalls", type=int, nargs="?")
    parser.add_argument("--kind", default="int8", choices=["int8", "float", "Int64", "object"])
    a = parser.parse_args()
    votes = table(a.legislators, a.rollcalls or a.legislators, a.kind)
    reset_peak()
    before = status_mb("VmRSS")
    start = time.perf_counter()
    codes = _coding.vote_codes(votes, None)[0]
    took = time.perf_counter() - start
    peak = status_mb("VmHWM")
    print(f"{a.kind} {codes.shape[0]} x {codes.shape[1]}: {before:.0f} MB resident with the table, peak "
          f"{peak:.0f} MB during the conversion (+{peak - before:.0f} MB; the codes are {codes.nbytes / 2**20:.0f} "
          f"MB), {took:.2f} s")


if __name__ == "__main__":
    main()
