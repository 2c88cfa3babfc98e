"""The words a vote may be written in, and the digit code of each.

One cell of text is read as velk-import reads a cell of a matrix: blanks
around it and the case do not matter; a digit 0-9 (also written 1.0) is
that code; yea/yes/aye/y is 1 (yea), nay/no/n is 6 (nay),
present/abstain/nv is 9 (not voting); blank, NA, NaN, "." and null are
missing (0). The R package reads text by the same table (r/velk/R/words.R;
a test holds the two alike), so this module imports nothing and can be run
on its own.
"""

YEA = frozenset({"yea", "yes", "aye", "y"})
NAY = frozenset({"nay", "no", "n"})
NOT_VOTING = frozenset({"present", "abstain", "nv"})
MISSING = frozenset({"", "na", "nan", ".", "null"})

# The codes the words stand for.
YEA_CODE, NAY_CODE, NOT_VOTING_CODE, MISSING_CODE = 1, 6, 9, 0

EXPECTED = "a digit 0-9, yea/yes/aye/y, nay/no/n, present/abstain/nv, or a missing value"


def is_missing_text(text: str) -> bool:
    """Whether a cell of text stands for a missing vote."""
    return text.strip().lower() in MISSING


def text_code(text: str) -> int:
    """The digit code of a cell of text, -1 when it is no vote."""
    c = text.strip().lower()
    if c in MISSING:
        return MISSING_CODE
    if len(c) == 1 and c.isdigit() and c.isascii():
        return int(c)
    if len(c) >= 3 and c[0].isdigit() and c[0].isascii() and c[1] == "." and set(c[2:]) == {"0"}:
        return int(c[0])
    if c in YEA:
        return YEA_CODE
    if c in NAY:
        return NAY_CODE
    if c in NOT_VOTING:
        return NOT_VOTING_CODE
    return -1
