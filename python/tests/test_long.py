"""Long tables and sparse matrices into velk.scale: each form of the same
votes gives the result of the matrix of those votes, in both arithmetics;
a bad entry is one velk.InputError naming it."""

import numpy as np
import pandas as pd
import pytest
import scipy.sparse

import velk
from conftest import KENNEDY

WORDS = {1: "Yea", 6: "Nay", 9: "Not Voting"}


@pytest.fixture(scope="module")
def dense(s109):
    """The example's first 150 roll calls, codes 1, 6, 9 and 0 (non-members added)."""
    codes = s109.iloc[:, :150].copy()
    codes.iloc[:5, :40] = 0  # five legislators not yet members
    return codes[(codes != 0).any(axis=1)]  # a long table holds no legislator without an entry


def long_of(dense):
    """The cast votes (no 0) of the matrix as one row per legislator and roll
    call, each legislator's roll calls backwards (roll calls are sorted)."""
    rows = []
    for i, name in enumerate(dense.index):
        for j in reversed(range(dense.shape[1])):
            code = int(dense.iat[i, j])
            if code:
                rows.append((1000 + i, name, "D" if i % 2 else "R", 109, j + 1, code))
    return pd.DataFrame(rows, columns=["icpsr", "bioname", "party", "congress", "rollnumber", "cast_code"])


FORMS = {
    "voteview-columns": lambda d: (long_of(d), {}),
    "plain-columns-words": lambda d: (long_of(d).drop(columns=["congress"]).rename(columns={
        "icpsr": "Legislator", "rollnumber": "RollCall", "cast_code": "Vote"}).assign(
        Vote=lambda f: f["Vote"].map(WORDS)), {}),
    "names-argument": lambda d: (long_of(d).drop(columns=["bioname"]), {"names": list(d.index)}),
    "csr": lambda d: (scipy.sparse.csr_matrix(d.to_numpy()), {"names": list(d.index)}),
    "coo-float-nan": lambda d: (scipy.sparse.coo_matrix(d.where(d != 9, np.nan).to_numpy(float)),
                                {"names": list(d.index)}),
    "csc-array": lambda d: (scipy.sparse.csc_array(d.to_numpy(np.int8)), {"names": list(d.index)}),
}


@pytest.mark.parametrize("arithmetic", ["literal", "members"])
@pytest.mark.parametrize("form", list(FORMS))
def test_each_form_gives_the_result_of_the_matrix_of_the_same_votes(form, arithmetic, dense):
    votes, extra = FORMS[form](dense)
    expected_codes = dense.where(dense != 9, 0) if form == "coo-float-nan" else dense
    options = dict(dims=2, iterations=2, polarity=KENNEDY, seed=29, arithmetic=arithmetic)
    ours = velk.scale(votes, **extra, **options)
    expected = velk.scale(expected_codes, **options)
    assert ours.fit == expected.fit
    assert ours.legislators["name"].tolist() == list(dense.index)
    for a, b in ((ours.legislators, expected.legislators), (ours.rollcalls, expected.rollcalls)):
        a, b = a.reset_index(drop=True), b.reset_index(drop=True)
        columns = [c for c in b.columns if c not in ("name", "label")]
        pd.testing.assert_frame_equal(a[columns], b[columns])
    pd.testing.assert_frame_equal(ours.phases, expected.phases)


def test_the_party_orients_a_long_table_as_it_does_a_matrix(dense):
    table = long_of(dense)
    party = ["D" if i % 2 else "R" for i in range(len(dense))]
    ours = velk.scale(table, party="party", dims=1, seed=3)
    expected = velk.scale(dense, party=party, dims=1, seed=3)
    assert ours.settings["polarity_input_rows"] == expected.settings["polarity_input_rows"] == (2, 2)
    assert ours.legislators.index.tolist() == [1000 + i for i in range(len(dense))]  # the legislators' keys
    assert ours.rollcalls["label"].iloc[:2].tolist() == ["109-1", "109-2"]  # as R labels them


def small_long():
    return pd.DataFrame({"legislator": ["a", "a", "b", "b"], "rollcall": [1, 2, 1, 2], "vote": [1, 6, 6, 1]})


@pytest.mark.parametrize("votes, extra, message", [
    (small_long().assign(vote=[1, 6, "maybe", 1]), {}, "votes: row 2, column 'vote': expected"),
    (pd.concat([small_long(), small_long().iloc[[3]]], ignore_index=True), {},
     r"entry 4 \(legislator 1, roll call 1\): the cell is given twice"),
    (small_long().assign(legislator=["a", None, "b", "b"]), {},
     "votes: row 1, column 'legislator': expected a value, got a missing one"),
    (small_long().assign(Vote=1), {}, "columns vote and Vote both name the vote; keep one"),
    (small_long(), {"names": ["x"]}, r"names: expected one per legislator \(2\), got 1"),
    (small_long(), {"party": "caucus"}, "party: 'caucus' names no column"),
    (scipy.sparse.csr_matrix(np.array([[1, 12], [6, 1]])), {}, r"entry 1 \(row 0, column 1\): expected a vote code"),
    (scipy.sparse.coo_matrix(([1, 6], ([0, 0], [1, 1])), shape=(2, 2)), {}, "the cell is given twice"),
    (scipy.sparse.csr_matrix(np.eye(2)), {"coding": "words"}, "a sparse matrix holds digit codes"),
    (scipy.sparse.csr_matrix(np.eye(2)), {"names": ["x"]}, r"names: expected 2 names"),
])
def test_bad_entries_are_one_input_error_naming_them(votes, extra, message):
    with pytest.raises(velk.InputError, match=message):
        velk.scale(votes, min_votes=0, **extra)


def test_calls_that_take_a_matrix_refuse_a_long_table_clearly():
    for call in (lambda: velk.restarts(small_long(), 2), lambda: velk.bootstrap(small_long(), 2)):
        with pytest.raises(velk.InputError, match="a long table or a sparse matrix is scaled by velk.scale"):
            call()


def test_a_vote_file_of_cast_votes_reads_as_the_dense_file(s109, tmp_path):
    # velk-import long --cast-votes writes such a file; the library's reader
    # tells it from a dense one by its first line.
    from conftest import EXAMPLE, VOTE_FORMAT
    dense = (EXAMPLE / "s109.vot").read_text().splitlines()
    lines = ["#velk-cast-votes", f"legislators {len(dense)}"] + [line[:36].rstrip() for line in dense]
    lines += [f"{i + 1} {j + 1} {c}" for i, line in enumerate(dense) for j, c in enumerate(line[36:]) if c != "0"]
    path = tmp_path / "cast.vot"
    path.write_text("\n".join(lines) + "\n")
    cast = velk.read_vote_file(path, VOTE_FORMAT, 36)
    pd.testing.assert_frame_equal(cast, s109)
