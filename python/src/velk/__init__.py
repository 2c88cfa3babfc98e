"""velk: roll-call scaling by the fewest classification errors, in process.

From a legislators-by-roll-calls table of votes (NumPy or pandas), velk
finds each legislator's point in one to 25 dimensions and each roll call's
cutting plane so that as few votes as possible are classified wrongly, and
reports the fit. The work is done by the velk library, the one the
command-line velk runs, in this process.

    import pandas as pd, velk
    table = pd.read_csv("examples/s109/s109.csv", index_col="name")
    r = velk.scale(table.drop(columns=["party", "state", "icpsr"]), polarity="KENNEDY", seed=1)
    r.fit, r.legislators.head(), r.rollcalls.head()
    b = velk.bootstrap(table.drop(columns=["party", "state", "icpsr"]), replicates=50, seed=1)
    b.legislators[["name", "dim1", "se1", "lo1", "hi1"]]

Names: :func:`scale`, :func:`bootstrap`, :func:`restarts`,
:func:`read_vote_file`, :func:`read_run`, :func:`read_tables`,
:func:`place_rollcalls`, :func:`place_legislators`, :func:`turn`,
:class:`Result`, the exceptions :class:`Error`, :class:`InputError` (and
:class:`ArgumentTypeError`, an InputError that is also a TypeError),
:class:`CheckFailed`.
"""

from ._errors import ArgumentTypeError, CheckFailed, Error, InputError
from ._files import read_run, read_tables, read_vote_file
from ._files import velk_version as _velk_version
from ._place import place_legislators, place_rollcalls, turn
from ._result import Result
from ._scale import scale
from ._uncertainty import bootstrap, restarts

__version__: str = _velk_version()

__all__ = ["scale", "bootstrap", "restarts", "read_vote_file", "read_run", "read_tables", "place_rollcalls",
           "place_legislators", "turn", "Result", "Error", "InputError", "ArgumentTypeError", "CheckFailed",
           "__version__"]
