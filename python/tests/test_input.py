"""The door of velk.scale: every kind of table that holds the same votes
gives the same result, in slices as small as one cell; bad cells and
arguments are velk.InputError naming them; the result's tables work with
pandas' usual calls and come back from their CSV files as they were."""

import numpy as np
import pandas as pd
import pytest

import velk
from velk import _coding
from conftest import EXAMPLE, KENNEDY


@pytest.fixture(scope="module")
def binary(s109):
    """The first 100 roll calls of the example as 1.0 yea, 0.0 nay, NaN otherwise."""
    codes = s109.iloc[:, :100]
    return codes.where(codes.isin([1, 6])).replace({1: 1.0, 6: 0.0})


def as_objects(frame):
    return frame.astype(object).where(frame.notna(), None)


KINDS = {
    "float-frame": lambda b: b,
    "Int64-frame": lambda b: b.astype("Int64"),
    "boolean-frame": lambda b: b.astype("boolean"),
    "object-frame": as_objects,
    "object-frame-pd.NA": lambda b: b.astype("Int64").astype(object),
    "object-array-None": lambda b: as_objects(b).to_numpy(),
    "list-of-lists-None": lambda b: as_objects(b).to_numpy().tolist(),
    "object-array-numpy-scalars": lambda b: np.where(b.isna(), None, b.fillna(0).to_numpy(np.int64)),
    "frame-of-mixed-column-types": lambda b: pd.concat(
        [b.iloc[:, :30].astype("Int64"), as_objects(b.iloc[:, 30:60]), b.iloc[:, 60:]], axis=1),
}


@pytest.mark.parametrize("slice_cells", [_coding._SLICE_CELLS, 7])
@pytest.mark.parametrize("kind", list(KINDS))
def test_every_kind_of_table_of_the_same_votes_gives_the_same_result(kind, slice_cells, binary, monkeypatch):
    monkeypatch.setattr(_coding, "_SLICE_CELLS", slice_cells)  # 7: slices cut across rows and columns
    votes = KINDS[kind](binary)
    names = None if isinstance(votes, pd.DataFrame) else list(binary.index)
    options = dict(dims=2, iterations=1, polarity=KENNEDY, seed=17)
    ours = velk.scale(votes, names=names, **options)
    expected = velk.scale(binary, **options)
    assert ours.fit == expected.fit
    for a, b in ((ours.legislators, expected.legislators), (ours.rollcalls, expected.rollcalls)):
        pd.testing.assert_frame_equal(a.reset_index(drop=True), b.reset_index(drop=True))
    # and as digit codes: the same matrix, whatever the slices
    codes = np.where(binary.isna(), 0, np.where(binary == 1, 1, 6))
    assert (_coding.vote_codes(votes, names)[0] == codes).all()


@pytest.mark.parametrize("votes, message", [
    # one text among numbers, one number among text, in each kind of holder
    (lambda b: as_objects(b).where(pd.DataFrame(True, b.index, b.columns).mask(
        (np.arange(len(b)) == 3)[:, None] & (b.columns == 5)[None, :], False), "6"),
     "row 'MURKOWSKI (R AK)', column 5: expected a number, as the table's first vote "
     "(row 'BUSH (R USA)', column 2: 1) is, got '6'"),
    (lambda b: [[1, 0, None], [0, "yea", 1]], "row 1, column 1: expected a number, as the table's first vote "
     "(row 0, column 0: 1) is, got 'yea'"),
    (lambda b: np.array([["yea", None], ["nay", 6]], dtype=object),
     "row 1, column 1: expected text, as the table's first vote (row 0, column 0: 'yea') is, got 6"),
    (lambda b: pd.DataFrame({"a": ["Yea", "Nay"], "b": [1.0, 0.0]}, index=["X", "Y"]),
     "row 'X', column 'b': expected text, as the table's first vote (row 'X', column 'a': 'Yea') is, got 1"),
], ids=["text-6-in-a-frame-of-numbers", "word-in-a-list-of-numbers", "number-in-words", "column-of-numbers"])
def test_a_table_of_numbers_and_text_is_refused_at_the_first_cell_that_differs(votes, message, binary):
    with pytest.raises(velk.InputError, match="not both") as caught:
        velk.scale(votes(binary))
    assert message in str(caught.value)


def test_the_first_bad_cell_is_named_in_row_order_whatever_the_slices(monkeypatch):
    monkeypatch.setattr(_coding, "_SLICE_CELLS", 3)  # a DataFrame's slices are columns: 0 before 2
    frame = pd.DataFrame({"a": [1, 6, 6, 1, 1, 1, 6, 11], "b": [1] * 8, "c": [1, 6, 6, 1, 1, 12, 6, 1]})
    with pytest.raises(velk.InputError, match="row 5, column 'c': expected a vote code from 0 to 9 or a missing "
                       "value, got 12"):
        velk.scale(frame)


@pytest.mark.parametrize("call, message", [
    (lambda: velk.scale([[1, 6, 1], [6, 1]]), "votes: row 1 has 2 cells, row 0 has 3: expected one vote per roll "
     "call in every row"),
    (lambda: velk.scale([[1, 6], "16"]), "votes: row 1: expected a row of votes (one per roll call), got '16'"),
    (lambda: velk.scale([[1, {}], [6, 1]]), "votes: row 0, column 1: expected a vote: a number, a word or a "
     "missing value, got {}"),
    (lambda: velk.scale(pd.DataFrame({"r1": [1, 6], "r2": [[1], 6]}, index=["A", "B"])),
     "votes: row 'A', column 'r2': expected a vote: a number, a word or a missing value, got [1]"),
    (lambda: velk.scale(np.array([[1, 1j], [6, 1]], dtype=object)), "votes: row 0, column 1: expected a vote "
     "code from 0 to 9 or a missing value, got 1j"),
    (lambda: velk.scale(np.ones((3,))), "votes: expected a two-dimensional table"),
    (lambda: velk.scale(np.ones((2, 2, 2))), "votes: expected a two-dimensional table"),
    (lambda: velk.scale(np.ones((3, 3)), polarity=41.0), "polarity: expected a legislator's name or row position "
     "(a whole number from 0), or a pair of them, got 41.0"),
    (lambda: velk.scale(np.ones((3, 3)), polarity=True), "polarity: expected a legislator's name or row position"),
    (lambda: velk.scale(np.ones((3, 3)), polarity={"a": 1}), "polarity: expected a legislator's name or row "
     "position (a whole number from 0), or a pair of them, got {'a': 1}"),
    (lambda: velk.scale(np.ones((3, 3)), polarity=[0, 1.5]), "got 1.5"),
    (lambda: velk.scale(np.ones((3, 3)), dims=1.5), "dims: expected a whole number, got 1.5"),
    (lambda: velk.scale(np.ones((3, 3)), lopsided_cutoff="0.1"), "lopsided_cutoff: expected a number, got '0.1'"),
], ids=["ragged", "text-row", "dict-cell", "list-cell", "complex-cell", "1-d", "3-d", "polarity-float",
        "polarity-bool", "polarity-dict", "polarity-pair-float", "dims-float", "cutoff-text"])
def test_bad_tables_and_arguments_are_input_errors_naming_them(call, message):
    with pytest.raises(velk.InputError) as caught:
        call()
    assert message in str(caught.value)


def name_indexed_results(s109, cli_run):
    table = pd.read_csv(EXAMPLE / "s109.csv", index_col="name")
    votes = table.drop(columns=["party", "state", "icpsr"])
    return {
        "read_vote_file": velk.scale(s109, dims=1, polarity=KENNEDY, seed=3),
        "read_csv-index_col-name": velk.scale(votes, dims=1, polarity=KENNEDY, seed=3),
        "read_run": velk.read_run(cli_run(1)),
    }


@pytest.mark.parametrize("source", ["read_vote_file", "read_csv-index_col-name", "read_run"])
def test_tables_indexed_by_name_still_take_the_name_column(source, s109, cli_run):
    r = name_indexed_results(s109, cli_run)[source]
    L, R = r.legislators, r.rollcalls
    assert "name" in L.reset_index().columns
    assert L.sort_values("name")["name"].iloc[0].startswith("AKAKA")
    assert len(L.merge(L[["name", "errors"]].drop_duplicates("name"), on="name")) == len(L)
    assert (L.index == L["name"]).all() and L.index.name is None  # the labels are kept, unnamed
    assert len(R.reset_index()) == len(R) and R.sort_values("position")["position"].iloc[0] == 1


@pytest.mark.parametrize("dims", [1, 2])
def test_tables_written_by_to_csv_read_back_as_they_were(dims, s109, tmp_path):
    votes = s109.iloc[:, :200]
    r = velk.bootstrap(votes, 2, method="rollcalls", dims=dims, iterations=2, min_votes=60, polarity=KENNEDY,
                       seed=23, threads=2)
    assert not r.legislators["kept"].all()  # rows screening removed: missing counts
    again = velk.read_tables(r.to_csv(tmp_path)[0].parent)
    for a, b in ((again.legislators, r.legislators), (again.rollcalls, r.rollcalls)):
        assert a["errors"].dtype == "Int64" and a["errors"].isna().any()
        pd.testing.assert_frame_equal(a, b)
    assert again.fit == r.fit and again.seed == r.seed and again.dims == dims
    assert again.settings["polarity1"] == r.settings["polarity1"]
    with pytest.raises(velk.InputError, match="legislators.csv: does not exist"):
        velk.read_tables(tmp_path / "nothing")


@pytest.mark.parametrize("polarity", [None, KENNEDY, "KENNEDY", ("KENNEDY", 2)])
def test_the_settings_count_the_polarity_legislators_from_1_as_the_tables_do(polarity, s109):
    votes = s109.iloc[:, :150]
    r = velk.scale(votes, dims=2, iterations=1, min_votes=80, polarity=polarity, seed=4)
    L = r.legislators.set_index("input_row")
    for k, place in enumerate((r.settings["polarity1"], r.settings["polarity2"])):
        row = r.settings["polarity_input_rows"][k]
        assert L.loc[row, "row"] == place and L.loc[row, "kept"]
    assert "polarity_rows" not in r.settings
    if polarity == KENNEDY:
        assert r.settings["polarity_input_rows"] == (KENNEDY + 1, KENNEDY + 1)


def test_the_order_of_the_rows_is_part_of_the_input_as_documented(s109):
    forward = velk.scale(s109, dims=1, polarity="KENNEDY")
    reversed_ = velk.scale(s109.iloc[::-1], dims=1, polarity="KENNEDY")
    assert (forward.fit["errors"], reversed_.fit["errors"]) == (4228, 4229)
    assert "The order of the rows is part of the input" in velk.scale.__doc__


def test_words_are_the_librarys_one_table_as_velk_import_and_r_read_them():
    from velk import _words
    table = _words.vote_words()
    assert sorted({digit for digit, _ in table}) == [1, 2, 3, 4, 5, 6, 9]
    for digit, words in table:
        for word in (w.strip() for w in words.split(",")):
            assert _words.text_code(word) == digit, word
            if word.isascii():
                assert _words.text_code(word.upper()) == digit, word
    probes = {" yes ": 1, "Not Voting": 9, "N.V.": 9, "paired-yea": 2, "": 0, "NA": 0, "NULL": 0, "1.0": 1,
              "6.00": 6, "1.5": -1, "10": -1, "maybe": -1}
    assert {p: _words.text_code(p) for p in probes} == probes
    # Words velk-import knows beyond the usual few read as their codes.
    codes = _coding.vote_codes(pd.DataFrame([["absent", "for", "Paired Nay"], ["against", "", "nein"]]), None,
                               "words")[0]
    assert codes.tolist() == [[9, 1, 5], [6, 0, 6]]
