"""The exceptions velk raises: the library's typed errors as Python classes."""

from __future__ import annotations

__all__ = ["Error", "InputError", "ArgumentTypeError", "CheckFailed"]


class Error(Exception):
    """Any failure of velk; the message is one line naming what is wrong and where."""


class InputError(Error, ValueError):
    """Bad input: votes that cannot be read or coded, an option out of range,
    a polarity legislator that screening removed, or nothing left to scale
    after screening. The message is the library's (or names the row and
    column of the table)."""


class ArgumentTypeError(InputError, TypeError):
    """An argument of the wrong type (a float for a count, a number for a
    name): an InputError that is also the TypeError Python's own calls raise
    for it."""


class CheckFailed(Error, RuntimeError):
    """An internal consistency check of the method stopped the run; the
    message carries the check's record."""
