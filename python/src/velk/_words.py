"""The words a vote may be written in, and the digit code of each.

One cell of text is read by the library's one word table (velk::voteCode),
as velk-import reads a cell of a matrix and the R package reads text: blanks
around it and the case do not matter; a digit 0-9 (also written 1.0) is
that code; yea/yes/aye/y (and the other languages' and clerks' words that
``velk-import --help`` lists) is yea, nay/no/n nay, present/abstain/nv/absent
not voting; blank, NA, NaN, "." and null are missing (0).
"""

from typing import List, Tuple

from . import _core

EXPECTED = ("a digit 0-9, a vote word (yea, nay, not voting, paired yea, absent, abstain, ...: "
            "velk-import --help lists them), or a missing value")

# The code of a missing cell in every face (velk::kMissingVote).
MISSING_CODE: int = _core.missing_vote


def _utf8(text: str) -> bytes:
    return text.encode("utf-8", "surrogateescape")


def is_missing_text(text: str) -> bool:
    """Whether a cell of text stands for a missing vote."""
    return bool(_core.is_missing_cell(_utf8(text)))


def text_code(text: str) -> int:
    """The digit code of a cell of text, -1 when it is no vote."""
    return int(_core.vote_code(_utf8(text)))


def vote_words() -> List[Tuple[int, str]]:
    """The table: (digit, its words comma-separated), as velk-import lists it."""
    return [(int(d), str(w)) for d, w in _core.vote_words()]
