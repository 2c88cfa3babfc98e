// velk._core: the library's scale() (of a matrix or a long table), restarts(),
// bootstrap(), readVotes(), placeRollCalls(), placeLegislators() and turn()
// for Python.
//
// The Python layer (velk/__init__.py and its modules) turns tables into
// code matrices and the arrays returned here into DataFrames; this file only
// crosses the language boundary. A call runs on a worker thread with the GIL
// released (restarts and the bootstrap put many runs side by side on threads
// of the library's own), so other Python threads go on and two calls can run
// at once; the calling thread waits in short slices and, holding the GIL
// only for that moment, lets Python run its signal handlers. When one raises
// (Ctrl-C: KeyboardInterrupt) the library's cancel flag stops every run at
// its next item, and the handler's exception is raised once the worker has
// ended.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <velk/place.hpp>
#include <velk/run_folder.hpp>
#include <velk/uncertainty.hpp>
#include <velk/velk.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

// How long the calling thread waits between two looks at Python's signals.
constexpr std::chrono::milliseconds kSlice{25};

// The exception classes of velk/_errors.py, by the library's error types
// (std::bad_alloc and the rest go through pybind11's own translation).
[[noreturn]] void raiseAs(const char* name, const std::exception& e) {
  // The GIL must be held here: optionsOf() and the other callers hold it, and run() has it back
  // before it reports an error. A name that velk._errors does not define raises AttributeError in
  // place of the library's error, so the names used here and the Python module have to change
  // together.
  py::object cls = py::module_::import("velk._errors").attr(name);
  PyErr_SetString(cls.ptr(), e.what());
  // error_already_set takes over the exception that PyErr_SetString has just made pending and
  // carries it as a C++ exception up to pybind11, which restores it in the interpreter. Without
  // the throw, the function would go on with a Python error set.
  throw py::error_already_set();
}

// The dynamic type picks the Python class, tested from the derived types down to plain "Error", so
// a new error type of the library arrives as velk._errors.Error until it gets its own test here.
// Being noreturn, it also lets findLegislator() end in a catch block without a return value.
[[noreturn]] void raiseLibraryError(const velk::Error& e) {
  const char* name = dynamic_cast<const velk::InputError*>(&e)    ? "InputError"
                     : dynamic_cast<const velk::CheckFailed*>(&e) ? "CheckFailed"
                                                                  : "Error";
  raiseAs(name, e);
}

// run: fn() on a worker thread while the calling thread keeps Python's
// signals answered.
//
//   fn      in  the work; reads `cancel` and ends early once it is set
//   cancel  out set when a signal handler raised
//
// Returns fn's value; raises the handler's exception (KeyboardInterrupt)
// when one stopped the work, else the library's error as its Python class.
template <class T, class Fn>
T run(Fn fn, std::atomic<bool>& cancel) {
  // Promise and future are declared before the block that starts the worker, so they outlive the
  // thread that writes to them through a reference.
  std::promise<T> promise;
  std::future<T> done = promise.get_future();
  // Optional because an error_already_set can only be made while a Python exception is pending. It
  // lives outside the block that releases the GIL, so the exception is still there to be thrown
  // once the GIL is back.
  std::optional<py::error_already_set> interrupted;
  {
    py::gil_scoped_release released;
    // The worker holds fn and the promise by reference, which is sound because the join below
    // comes before either goes out of scope. It runs without the GIL, so fn must not touch a
    // Python object: callers first copy their arrays, dicts and strings into library types.
    std::thread worker([&promise, &fn] {
      try {
        promise.set_value(fn());
      } catch (...) {
        // Whatever fn throws has to be caught here, since an exception that leaves a thread's
        // function ends the process. It is stored in the future and comes out again at done.get()
        // on the calling thread.
        promise.set_exception(std::current_exception());
      }
    });
    // wait_for returns as soon as the result is there, so a short call does not pay for a full
    // slice: work of 10 ms returns after about 10 ms without one look at the signals, while work
    // of 60 ms is interrupted by two looks, at about 25 and 50 ms.
    while (done.wait_for(kSlice) != std::future_status::ready) {
      if (interrupted) continue;  // the flag is set; the run ends at its next item
      py::gil_scoped_acquire held;
      // Python runs its signal handlers on the main thread only, and PyErr_CheckSignals is what
      // gives them the chance while the interpreter is busy in this call. Called from another
      // Python thread it does nothing and returns 0, so the work runs to its end.
      if (PyErr_CheckSignals() != 0) {
        interrupted.emplace();  // takes the pending exception out of the thread state
        // The flag is set after the exception is stored, and the loop then keeps waiting: the
        // worker still uses the caller's locals, so returning before it has ended would leave it
        // with dangling references.
        cancel.store(true);
      }
    }
    // A ready future does not mean the thread has finished, and destroying a std::thread that is
    // still joinable ends the process. The join also makes sure that the worker is done with
    // promise before the function returns.
    worker.join();
  }
  // The interrupt goes before the outcome of the work. A cancelled run may have ended with an
  // error of its own or, if it was nearly done, with a value; both stay unread in the future and
  // are dropped.
  if (interrupted) throw *interrupted;
  try {
    // get() moves the value out or rethrows the worker's exception, here on the calling thread
    // with the GIL held, as raiseLibraryError() needs. Exceptions other than velk::Error pass
    // through to pybind11's translation.
    return done.get();
  } catch (const velk::Error& e) {
    raiseLibraryError(e);
  }
}

// The values are copied, so the array owns its memory and the vector may go away. T must be
// trivially copyable and stored contiguously, which is why flags are gathered as std::uint8_t: a
// std::vector<bool> has no data() to copy from.
template <class T>
py::array_t<T> vectorArray(const std::vector<T>& v) {
  py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
  // An empty vector may return a null data(), and memcpy must not be given a null pointer even for
  // zero bytes.
  if (!v.empty()) std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(T));
  return a;
}

// Six fields in a fixed order that Python unpacks by position. It is not the tuple that
// summaryOf() takes, which has four: errors, votes, correct, apre.
py::tuple fitTuple(const velk::Fit& f) {
  return py::make_tuple(velk::phaseName(f.phase), f.step, f.errors, f.votes, f.correct, f.apre);
}

// The result as plain arrays, one entry per row and column of the input;
// a value the library leaves out (a removed row, the other kind of run) is
// NaN in a float array and 0 in an integer one, with `kept` to tell.
py::dict resultDict(const velk::Result& r) {
  // The arrays cover the whole input, removed rows and columns included, so index i here is row i
  // of the codes matrix and the Python layer can join its own labels by position.
  const auto n = static_cast<py::ssize_t>(r.legislators.size());
  const auto m = static_cast<py::ssize_t>(r.rollCalls.size());
  const py::ssize_t d = r.dimensions;
  const float nan = std::nanf("");

  // A fresh py::array_t holds uninitialised memory. The loops below therefore write each element
  // for removed rows too; a column added here needs a write on every pass, or Python sees garbage.
  py::array_t<bool> lKept(n);
  py::array_t<std::int32_t> lErrors(n), lVotes(n);
  py::array_t<float> lCorrect(n), lDistance(n), lRank(n), lCoords({n, d});
  // The unchecked views test the number of dimensions once and then skip bounds checks, so the
  // loops must stay within n, m and d, the extents the arrays were made with.
  auto lk = lKept.mutable_unchecked<1>();
  auto le = lErrors.mutable_unchecked<1>(), lv = lVotes.mutable_unchecked<1>();
  auto lc = lCorrect.mutable_unchecked<1>(), ld = lDistance.mutable_unchecked<1>(), lr = lRank.mutable_unchecked<1>();
  auto lx = lCoords.mutable_unchecked<2>();
  for (py::ssize_t i = 0; i < n; ++i) {
    const velk::Legislator& l = r.legislators[static_cast<std::size_t>(i)];
    lk(i) = l.kept;
    le(i) = l.errors;
    lv(i) = l.votes;
    lc(i) = l.correct;
    ld(i) = l.distance;
    lr(i) = l.rank;
    // The size of the coordinates is tested as well as kept, because the vector may be shorter
    // than the result's dimensions. With d = 3 and two stored coordinates, k = 0 and 1 are copied
    // and k = 2 becomes NaN.
    for (py::ssize_t k = 0; k < d; ++k)
      lx(i, k) = l.kept && static_cast<std::size_t>(k) < l.coordinates.size()
                     ? l.coordinates[static_cast<std::size_t>(k)]
                     : nan;
  }

  py::array_t<bool> cKept(m);
  py::array_t<std::int32_t> cYeas(m), cNays(m), cErrors(m), cLow(m), cHigh(m), cBelow(m), cAbove(m);
  py::array_t<std::int32_t> cSide(m);
  py::array_t<float> cPre(m), cCut(m), cCutRank(m), cCut1D(m), cCut1DRank(m), cNormal({m, d});
  auto ck = cKept.mutable_unchecked<1>();
  auto cy = cYeas.mutable_unchecked<1>(), cn = cNays.mutable_unchecked<1>(), ce = cErrors.mutable_unchecked<1>();
  auto clo = cLow.mutable_unchecked<1>(), chi = cHigh.mutable_unchecked<1>();
  auto cb = cBelow.mutable_unchecked<1>(), ca = cAbove.mutable_unchecked<1>();
  auto cp = cPre.mutable_unchecked<1>(), cc = cCut.mutable_unchecked<1>(), cr = cCutRank.mutable_unchecked<1>();
  auto cx = cNormal.mutable_unchecked<2>();
  auto cs = cSide.mutable_unchecked<1>();
  auto c1 = cCut1D.mutable_unchecked<1>(), c1r = cCut1DRank.mutable_unchecked<1>();
  for (py::ssize_t j = 0; j < m; ++j) {
    const velk::RollCall& c = r.rollCalls[static_cast<std::size_t>(j)];
    ck(j) = c.kept;
    cy(j) = c.yeas;
    cn(j) = c.nays;
    ce(j) = c.errors;
    clo(j) = c.lowCode;
    chi(j) = c.highCode;
    cb(j) = c.below;
    ca(j) = c.above;
    cp(j) = c.pre;
    // The plane's cut and the one-dimensional cut are separate fields and go out under separate
    // keys. predicted() expects its caller to choose: rollcall_cut1d for one dimension,
    // rollcall_cut for more.
    cc(j) = c.cutPoint;
    cr(j) = c.cutRank;
    c1(j) = c.cut1D;
    c1r(j) = c.cut1DRank;
    // The side is derived from the codes on the two sides of the cut: 1 with the yeas above, -1
    // with them below, 0 for none. resultOfDict() reads it back with setYeaSide(), so this one
    // number stands for the pair of codes on the way in.
    cs(j) = velk::yeaSide(c);
    // A roll call without a plane may have an empty normal; the size test then fills its row with
    // NaN instead of reading past the end of the vector.
    for (py::ssize_t k = 0; k < d; ++k)
      cx(j, k) = static_cast<std::size_t>(k) < c.normal.size() ? c.normal[static_cast<std::size_t>(k)] : nan;
  }

  py::list phases;
  for (const velk::Fit& f : r.phases) phases.append(fitTuple(f));

  // The keys are a contract with two readers: the Python layer and resultOfDict(), which looks up
  // many of them by the same spelling. Renaming one means changing both sides.
  py::dict out;
  out["dimensions"] = r.dimensions;
  out["seed"] = r.seed;
  out["legislator_kept"] = lKept;
  out["legislator_errors"] = lErrors;
  out["legislator_votes"] = lVotes;
  out["legislator_correct"] = lCorrect;
  out["legislator_distance"] = lDistance;
  out["legislator_rank"] = lRank;
  out["coordinates"] = lCoords;
  out["rollcall_kept"] = cKept;
  out["rollcall_yeas"] = cYeas;
  out["rollcall_nays"] = cNays;
  out["rollcall_errors"] = cErrors;
  out["rollcall_low_code"] = cLow;
  out["rollcall_high_code"] = cHigh;
  out["rollcall_below"] = cBelow;
  out["rollcall_above"] = cAbove;
  out["rollcall_pre"] = cPre;
  out["rollcall_cut"] = cCut;
  out["rollcall_cut_rank"] = cCutRank;
  out["rollcall_cut1d"] = cCut1D;
  out["rollcall_cut1d_rank"] = cCut1DRank;
  out["rollcall_polarity"] = cSide;
  out["normals"] = cNormal;
  out["phases"] = phases;
  out["fit"] = fitTuple(r.fit);
  out["eigenvalues"] = vectorArray(r.eigenvalues);
  out["polarity_rows"] = py::make_tuple(r.polarityRow1, r.polarityRow2);
  out["fitted"] = velk::fitted(r);
  return out;
}

using Codes = py::array_t<std::int8_t, py::array::c_style | py::array::forcecast>;

// Copies the matrix and the names into library types, so that the worker thread can use them
// without the GIL and the caller's array may change or go away meanwhile. The Codes type has
// already converted the input to contiguous int8 in row order, copying it if it had another type
// or layout.
velk::Votes votesOf(const Codes& codes, const std::vector<std::string>& names) {
  if (codes.ndim() != 2) throw py::value_error("codes: expected a two-dimensional array");
  const py::ssize_t rows = codes.shape(0), columns = codes.shape(1);
  // The library counts rows and columns as int, so the extents are tested before the casts below
  // narrow them. INT32_MAX itself is still accepted.
  if (rows > INT32_MAX || columns > INT32_MAX) throw py::value_error("codes: too many rows or columns");
  velk::Votes votes;
  votes.legislators = static_cast<int>(rows);
  votes.rollCalls = static_cast<int>(columns);
  // Row order makes the flat copy right: with 4 columns, the code of row 2 and column 1 is element
  // 2 * 4 + 1 = 9.
  votes.codes.assign(codes.data(), codes.data() + codes.size());
  votes.names = names;
  return votes;
}

// The settings of a call: the library's defaults, then each entry of
// `settings` by the library's one conversion (velk::setOption; None is
// unset), checked by the library; the groups (one per legislator, or none)
// for the default orientation.
velk::Options optionsOf(const py::dict& settings, const std::vector<std::string>& groups) {
  velk::Options options;
  try {
    // Strings and numbers go to two overloads of setOption. None has no number, so it travels as
    // NaN, the mark for unset; a value that is neither a string nor convertible to double fails in
    // py::cast, outside the reach of the catch below.
    for (const auto& [key, value] : settings) {
      if (py::isinstance<py::str>(value))
        velk::setOption(options, py::cast<std::string>(key), py::cast<std::string>(value));
      else
        velk::setOption(options, py::cast<std::string>(key), value.is_none() ? std::nan("") : py::cast<double>(value));
    }
    options.groups = groups;
    // The check comes last, after the groups are in, so that it sees the options as a whole. It is
    // inside the try block so that a refused value is raised as the library's Python class.
    options.validate();
  } catch (const velk::Error& e) {
    raiseLibraryError(e);
  }
  return options;
}

// Lets Python see the settings after defaults and conversion without running anything. It passes
// no groups and returns the six settings listed here; readRun() writes the same six keys into its
// "settings", so the two are best kept in step.
py::dict options(const py::dict& settings) {
  const velk::Options o = optionsOf(settings, {});
  py::dict out;
  out["dims"] = o.dimensions;
  out["iterations"] = o.iterations;
  out["min_votes"] = o.minVotes;
  out["lopsided_cutoff"] = o.lopsidedCutoff;
  out["sharpening_passes"] = o.sharpeningPasses;
  out["arithmetic"] = velk::arithmeticName(o.arithmetic);
  return out;
}

// Asks the library for the screening alone, with a matrix that carries no names. The whole codes
// matrix is copied by votesOf() first, and the call runs on the calling thread with the GIL held.
py::array_t<bool> kept(const Codes& codes, int minVotes) {
  const std::vector<std::uint8_t> k = velk::keptLegislators(votesOf(codes, {}), minVotes);
  py::array_t<bool> out(static_cast<py::ssize_t>(k.size()));
  auto o = out.mutable_unchecked<1>();
  // The library's flags are bytes; comparing with 0 makes any non-zero one True in the bool array.
  for (std::size_t i = 0; i < k.size(); ++i) o(static_cast<py::ssize_t>(i)) = k[i] != 0;
  return out;
}

int findLegislator(const std::vector<std::string>& names, const std::string& text, const std::string& otherwise) {
  try {
    return velk::findLegislator(names, text, otherwise);
  } catch (const velk::Error& e) {
    raiseLibraryError(e);
  }
}

// The runs of a call of many, from a thread budget (velk::shareThreads).
velk::RunsOptions shareThreads(int threads, int runs, velk::Options& options) {
  velk::RunsOptions pool;
  try {
    velk::shareThreads(threads, runs, options, pool);
  } catch (const velk::Error& e) {
    raiseLibraryError(e);
  }
  return pool;
}

// The pattern the other entry points follow: convert the Python arguments while the GIL is held,
// point the options at a local cancel flag, run the library on the worker, then build the arrays
// with the GIL back.
py::dict scale(const Codes& codes, const std::vector<std::string>& names, const py::dict& settings,
               const std::vector<std::string>& groups, int threads) {
  velk::Options options = optionsOf(settings, groups);
  velk::Votes votes = votesOf(codes, names);
  options.threads = threads;
  std::atomic<bool> cancel{false};
  // The options keep a pointer to this local flag. It stays valid because run() returns or throws
  // only after the worker has been joined.
  options.cancel = &cancel;

  // The votes are moved into the library, which spares a second copy of the matrix. The lambda may
  // therefore run just once, and votes must not be read after this statement.
  const velk::Result result =
      run<velk::Result>([&votes, &options] { return velk::scale(std::move(votes), options); }, cancel);
  return resultDict(result);
}

using Indices = py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>;

// scale_sparse: velk::scale of a long table, the entries as three arrays of
// one length (0-based rows and columns, codes), never laid out as a matrix
// here; the library checks every entry.
py::dict scaleSparse(int legislators, int rollCalls, const Indices& rows, const Indices& columns, const Codes& codes,
                     const std::vector<std::string>& names, const py::dict& settings,
                     const std::vector<std::string>& groups, int threads) {
  velk::Options options = optionsOf(settings, groups);
  // The three lengths are compared before the raw pointers below are read side by side. Three
  // arrays of shape (5,) pass; lengths 5, 5 and 4 are refused, and so is a 1 x 5 matrix. An empty
  // table passes too and gives no entries.
  if (rows.ndim() != 1 || columns.ndim() != 1 || codes.ndim() != 1 || rows.size() != columns.size() ||
      rows.size() != codes.size())
    throw py::value_error("rows, columns, codes: expected three one-dimensional arrays of one length");
  velk::SparseVotes votes;
  votes.legislators = legislators;
  votes.rollCalls = rollCalls;
  votes.names = names;
  votes.votes.resize(static_cast<std::size_t>(codes.size()));
  // The array types force contiguous int32 and int8 data, so entry e can be read by plain pointer
  // even when Python passed a strided slice or another integer type.
  const std::int32_t* r = rows.data();
  const std::int32_t* c = columns.data();
  const std::int8_t* v = codes.data();
  // The braces fill the fields of velk::Vote by position: row, column, code. Rows and columns have
  // the same type, so swapping them would compile and transpose the table.
  for (std::size_t e = 0; e < votes.votes.size(); ++e) votes.votes[e] = velk::Vote{r[e], c[e], v[e]};
  options.threads = threads;
  std::atomic<bool> cancel{false};
  options.cancel = &cancel;
  // The entries are lent to the library by reference here, not moved as in scale(), so they stay
  // in memory until the call is over.
  const velk::Result result = run<velk::Result>([&votes, &options] { return velk::scale(votes, options); }, cancel);
  return resultDict(result);
}

// The columns of a long table's header by the library's names: a dict of
// the roles' 0-based positions (-1 for none); InputError for a header that
// lacks one.
py::dict longColumns(const std::vector<std::string>& header, const std::string& where) {
  // Declared outside the try block because the positions are needed after it. A failed lookup
  // leaves through raiseLibraryError(), so the dict below is built from a completed answer only.
  velk::LongTableColumns c;
  try {
    c = velk::longTableColumns(header, where);
  } catch (const velk::Error& e) {
    raiseLibraryError(e);
  }
  py::dict out;
  out["legislator"] = c.legislator;
  out["rollcall"] = c.rollCall;
  out["vote"] = c.vote;
  out["congress"] = c.congress;
  out["name"] = c.name;
  return out;
}

// Turns the list of runs into columns, one vector per field, filled in the same loop so that entry
// i of each array belongs to the same run. A new column needs its push_back in the loop, or its
// length will differ from the rest.
py::dict restartTable(const velk::RestartSummary& s) {
  std::vector<std::int32_t> number;
  std::vector<std::int64_t> seed, errors, votes;
  std::vector<float> correct, apre;
  std::vector<double> meanDistance, maxDistance;
  std::vector<std::uint8_t> kept;
  for (const velk::RestartRow& r : s.runs) {
    number.push_back(r.number);
    seed.push_back(r.seed);
    errors.push_back(r.fit.errors);
    votes.push_back(r.fit.votes);
    correct.push_back(r.fit.correct);
    apre.push_back(r.fit.apre);
    meanDistance.push_back(r.meanDistance);
    maxDistance.push_back(r.maxDistance);
    // s.kept is a run's number, not its position in the list, so it is compared with r.number.
    // With runs numbered 1, 2, 3 and kept = 2, the column reads 0, 1, 0, as bytes and not as
    // bools.
    kept.push_back(r.number == s.kept);
  }
  py::dict out;
  out["restart"] = vectorArray(number);
  out["seed"] = vectorArray(seed);
  out["errors"] = vectorArray(errors);
  out["votes"] = vectorArray(votes);
  out["correct"] = vectorArray(correct);
  out["apre"] = vectorArray(apre);
  out["mean_distance"] = vectorArray(meanDistance);
  out["max_distance"] = vectorArray(maxDistance);
  out["kept"] = vectorArray(kept);
  return out;
}

// Built like restartTable(), one row per replicate, with the columns that describe how the
// replicate was fitted onto the reference in place of a kept flag. reflected is a byte column of 0
// and 1.
py::dict replicateTable(const velk::BootstrapSummary& s) {
  std::vector<std::int32_t> number, placed, shared;
  std::vector<std::int64_t> seed, errors, votes;
  std::vector<float> correct, apre;
  std::vector<double> rms;
  std::vector<std::uint8_t> reflected;
  for (const velk::ReplicateRow& r : s.replicates) {
    number.push_back(r.number);
    seed.push_back(r.seed);
    errors.push_back(r.fit.errors);
    votes.push_back(r.fit.votes);
    correct.push_back(r.fit.correct);
    apre.push_back(r.fit.apre);
    placed.push_back(r.placed);
    shared.push_back(r.shared);
    reflected.push_back(r.reflected);
    rms.push_back(r.rmsDistance);
  }
  py::dict out;
  out["replicate"] = vectorArray(number);
  out["seed"] = vectorArray(seed);
  out["errors"] = vectorArray(errors);
  out["votes"] = vectorArray(votes);
  out["correct"] = vectorArray(correct);
  out["apre"] = vectorArray(apre);
  out["placed"] = vectorArray(placed);
  out["shared"] = vectorArray(shared);
  out["reflected"] = vectorArray(reflected);
  out["rms_distance"] = vectorArray(rms);
  return out;
}

// Per legislator of the input: replicates (0 for one screening removed),
// and per dimension se, lo, hi as legislators x dimensions arrays; rank_lo
// and rank_hi. NaN where there is no value.
py::dict intervalTable(const velk::BootstrapSummary& s) {
  // One entry per legislator of the input, in input order, so these arrays line up with the
  // legislator arrays of resultDict().
  const auto n = static_cast<py::ssize_t>(s.legislators.size());
  const py::ssize_t d = s.dimensions;
  const double nan = std::nan("");
  py::array_t<std::int32_t> replicates(n);
  py::array_t<double> se({n, d}), lo({n, d}), hi({n, d}), rankLo(n), rankHi(n);
  auto rp = replicates.mutable_unchecked<1>();
  auto sp = se.mutable_unchecked<2>(), lp = lo.mutable_unchecked<2>(), hp = hi.mutable_unchecked<2>();
  auto ra = rankLo.mutable_unchecked<1>(), rb = rankHi.mutable_unchecked<1>();
  for (py::ssize_t i = 0; i < n; ++i) {
    const velk::LegislatorInterval& l = s.legislators[static_cast<std::size_t>(i)];
    rp(i) = l.kept ? l.replicates : 0;
    // Each of the three vectors is tested for its own length: if se were filled and lo and hi left
    // empty, se would still be delivered and the other two would be NaN.
    for (py::ssize_t k = 0; k < d; ++k) {
      const auto c = static_cast<std::size_t>(k);
      sp(i, k) = l.kept && c < l.se.size() ? l.se[c] : nan;
      lp(i, k) = l.kept && c < l.lo.size() ? l.lo[c] : nan;
      hp(i, k) = l.kept && c < l.hi.size() ? l.hi[c] : nan;
    }
    ra(i) = l.kept ? l.rankLo : nan;
    rb(i) = l.kept ? l.rankHi : nan;
  }
  py::dict out;
  out["replicates"] = replicates;
  out["se"] = se;
  out["lo"] = lo;
  out["hi"] = hi;
  out["rank_lo"] = rankLo;
  out["rank_hi"] = rankHi;
  return out;
}

// Per roll call of the input: the spread of its cut's normal; NaN (and 0
// replicates) where there is none.
py::dict spreadTable(const velk::BootstrapSummary& s) {
  // The fields are taken only where the roll call was kept, and a placeholder is pushed otherwise;
  // skipping the push would shift later roll calls up and break the match with the input's
  // columns.
  std::vector<std::int32_t> replicates;
  std::vector<double> rms, angle95, angle, angleLo, angleHi;
  const double nan = std::nan("");
  for (const velk::RollCallSpread& c : s.rollCalls) {
    replicates.push_back(c.kept ? c.replicates : 0);
    rms.push_back(c.kept ? c.rmsAngle : nan);
    angle95.push_back(c.kept ? c.angle95 : nan);
    angle.push_back(c.kept ? c.angle : nan);
    angleLo.push_back(c.kept ? c.angleLo : nan);
    angleHi.push_back(c.kept ? c.angleHi : nan);
  }
  py::dict out;
  out["replicates"] = vectorArray(replicates);
  out["rms_angle"] = vectorArray(rms);
  out["angle95"] = vectorArray(angle95);
  out["angle"] = vectorArray(angle);
  out["angle_lo"] = vectorArray(angleLo);
  out["angle_hi"] = vectorArray(angleHi);
  return out;
}

// Many runs on one matrix. The votes are const and lent by reference, since the runs share them,
// and the single cancel flag reaches each run through the options. The dict holds the chosen run
// as a full result next to a table of the runs.
py::dict restarts(const Codes& codes, const std::vector<std::string>& names, const py::dict& settings,
                  const std::vector<std::string>& groups, int threads, int count) {
  velk::Options options = optionsOf(settings, groups);
  const velk::Votes votes = votesOf(codes, names);
  // shareThreads() may refuse the counts, and it raises here, before the worker is started.
  const velk::RunsOptions pool = shareThreads(threads, count, options);
  std::atomic<bool> cancel{false};
  options.cancel = &cancel;
  const velk::Restarts r = run<velk::Restarts>([&] { return velk::restarts(votes, options, count, pool); }, cancel);
  py::dict out;
  out["result"] = resultDict(r.result);
  out["master_seed"] = r.masterSeed;
  out["restarts"] = restartTable(r.summary);
  return out;
}

// Converts and checks the settings and the method name first, works out how many runs the thread
// budget has to cover, and then makes a single library call for the fit, its restarts, the
// replicates and any calibration.
py::dict bootstrap(const Codes& codes, const std::vector<std::string>& names, const py::dict& settings,
                   const std::vector<std::string>& groups, int threads, int replicates, int restartCount,
                   const std::string& method, int chambers, int chamberReplicates) {
  velk::Options options = optionsOf(settings, groups);
  const velk::Votes votes = votesOf(codes, names);
  std::atomic<bool> cancel{false};
  velk::BootstrapOptions how;
  // The method arrives as text. An unknown name is refused here, while the GIL is held and before
  // any work has begun.
  try {
    how.method = velk::methodNamed(method);
  } catch (const velk::Error& e) {
    raiseLibraryError(e);
  }
  // The counts are stored unchecked; valid() looks at them as a group afterwards. They must be in
  // place before it and calibrationRuns() are asked, since both read this object.
  how.replicates = replicates;
  how.restarts = restartCount;
  how.chambers = chambers;
  how.chamberReplicates = chamberReplicates;
  // Counts out of range are the library's to refuse; the runs' sum must not
  // overflow.
  const int runs = how.valid() && replicates <= INT32_MAX - restartCount - how.calibrationRuns()
                       ? replicates + restartCount + how.calibrationRuns()
                       : 1;
  // runs is the sum of the three kinds: 1000 replicates, 10 restarts and 40 calibration runs share
  // the threads as 1050. Where valid() says no or the sum would pass INT32_MAX, the count is 1, a
  // harmless number that lets the call go on to velk::bootstrap, which sees the original counts.
  const velk::RunsOptions pool = shareThreads(threads, runs, options);
  options.cancel = &cancel;
  const velk::Bootstrap b = run<velk::Bootstrap>([&] { return velk::bootstrap(votes, options, how, pool); }, cancel);
  py::dict out;
  out["method"] = std::string(velk::methodName(b.summary.method));
  // The "calibration" key exists for this method alone, so Python has to test for it, or for
  // "method", before reading it.
  if (b.summary.method == velk::Method::kCalibrated) {
    const velk::Calibration& c = b.summary.calibration;
    py::dict calibration;
    calibration["chambers"] = c.chambers;
    calibration["factors"] = c.factor;
    calibration["rank_factor"] = c.rankFactor;
    calibration["plain_coverage"] = c.plainCoverage;
    calibration["plain_rank_coverage"] = c.plainRankCoverage;
    out["calibration"] = calibration;
  }
  out["result"] = resultDict(b.result);
  out["master_seed"] = b.masterSeed;
  out["restarts"] = restartTable(b.restarts);
  out["replicates"] = replicateTable(b.summary);
  out["intervals"] = intervalTable(b.summary);
  out["spread"] = spreadTable(b.summary);
  return out;
}

// Reads a vote file on the worker and returns the codes as a matrix with one row per legislator,
// plus the names.
py::tuple readVotes(const std::string& path, const std::string& format, int nameLength, int rollCalls) {
  // run() needs a flag, but the reader is not given one. Ctrl-C during the read is still noticed,
  // yet its exception is raised only when the file has been read to the end; the same holds for
  // readRun() and turn().
  std::atomic<bool> unused{false};
  velk::Votes v = run<velk::Votes>(
      [&] { return velk::readVotes(std::filesystem::path(path), format, nameLength, rollCalls); }, unused);
  py::array_t<std::int8_t> codes({static_cast<py::ssize_t>(v.legislators), static_cast<py::ssize_t>(v.rollCalls)});
  // An int8 code is one byte, so the number of codes is also the number of bytes. The copy relies
  // on the library's codes being in row order and filling legislators x rollCalls exactly.
  if (!v.codes.empty()) std::memcpy(codes.mutable_data(), v.codes.data(), v.codes.size());
  py::list names;
  // Names go out as bytes because a file may hold text that is not valid UTF-8, which a conversion
  // to str would reject; decoding is left to Python.
  for (const std::string& name : v.names) names.append(py::bytes(name));
  return py::make_tuple(codes, names);
}

// A finished run's folder (velk::readRun): resultDict of its result, and
// what only the folder knows. Texts as bytes (the files' own encoding).
py::dict readRun(const std::string& path, const std::string& members) {
  std::atomic<bool> unused{false};
  const velk::FinishedRun folder = run<velk::FinishedRun>(
      [&] { return velk::readRun(std::filesystem::path(path), std::filesystem::path(members)); }, unused);
  // Starts from the same dict that scale() returns and adds to it, so Python can build its result
  // from either. The keys added below must not repeat one of resultDict()'s unless they mean to
  // replace it.
  py::dict out = resultDict(folder.result);
  const auto texts = [](const std::vector<std::string>& v) {
    py::list l;
    for (const std::string& t : v) l.append(py::bytes(t));
    return l;
  };
  const auto tables = [&](const std::vector<std::vector<std::string>>& rows) {
    py::list l;
    for (const std::vector<std::string>& r : rows) l.append(texts(r));
    return l;
  };
  // resultDict() leaves the names out, as the other callers passed them in themselves. Here they
  // come from the folder, so they are collected in the order of the legislator arrays.
  std::vector<std::string> names;
  for (const velk::Legislator& l : folder.result.legislators) names.push_back(l.name);
  const velk::Options& o = folder.options;
  py::dict settings;
  settings["dims"] = o.dimensions;
  settings["iterations"] = o.iterations;
  settings["min_votes"] = o.minVotes;
  settings["lopsided_cutoff"] = o.lopsidedCutoff;
  settings["sharpening_passes"] = o.sharpeningPasses;
  settings["arithmetic"] = velk::arithmeticName(o.arithmetic);
  // Both branches are wrapped in py::object because the conditional operator needs one common
  // type. An unset legislator becomes None, which keeps it apart from row 0, a valid index.
  settings["polarity1"] = o.polarityLegislator1 ? py::object(py::int_(*o.polarityLegislator1)) : py::object(py::none());
  settings["polarity2"] = o.polarityLegislator2 ? py::object(py::int_(*o.polarityLegislator2)) : py::object(py::none());
  out["settings"] = settings;
  out["names"] = texts(names);
  out["title"] = py::bytes(folder.title);
  out["vote_file"] = py::bytes(folder.voteFile);
  out["run_date"] = py::bytes(folder.date);
  // "fitted" is already in the dict from resultDict(), computed from the result; this line
  // replaces it with what the folder says.
  out["fitted"] = folder.fitted;
  out["iterations_run"] = folder.outerIterations;
  out["mean_distance"] = folder.meanDistance;
  out["member_columns"] = texts(folder.memberColumns);
  out["members"] = tables(folder.members);
  out["label_columns"] = texts(folder.labelColumns);
  out["rollcall_labels"] = tables(folder.rollCallLabels);
  out["rollcall_names"] = texts(folder.rollCallNames);
  out["warnings"] = texts(folder.warnings);
  // The intervals as arrays (empty without them): replicates per record, and
  // per record and dimension se, lo, hi; NaN where screening removed him.
  const auto n = static_cast<py::ssize_t>(folder.intervals.size());
  const py::ssize_t d = folder.result.dimensions;
  py::array_t<std::int32_t> replicates(n);
  py::array_t<double> se({n, d}), lo({n, d}), hi({n, d}), rankLo(n), rankHi(n);
  auto rp = replicates.mutable_unchecked<1>();
  auto s = se.mutable_unchecked<2>(), a = lo.mutable_unchecked<2>(), b = hi.mutable_unchecked<2>();
  auto rl = rankLo.mutable_unchecked<1>(), rh = rankHi.mutable_unchecked<1>();
  const double nan = std::nan("");
  for (py::ssize_t i = 0; i < n; ++i) {
    const velk::RunInterval& v = folder.intervals[static_cast<std::size_t>(i)];
    rp(i) = v.replicates;
    rl(i) = v.kept ? v.rankLo : nan;
    rh(i) = v.kept ? v.rankHi : nan;
    for (py::ssize_t k = 0; k < d; ++k) {
      const auto at = static_cast<std::size_t>(k);
      // at() checks the index, so a kept record with fewer values than dimensions raises an
      // IndexError in Python instead of reading past the vector. For a removed record the vectors
      // are not touched and may be empty.
      s(i, k) = v.kept ? v.se.at(at) : nan;
      a(i, k) = v.kept ? v.lo.at(at) : nan;
      b(i, k) = v.kept ? v.hi.at(at) : nan;
    }
  }
  // The lambda is called on the spot to fill the flags, which are needed because NaN alone does
  // not tell a removed record from one without a value.
  out["interval_kept"] = [&] {
    py::array_t<bool> k(n);
    for (py::ssize_t i = 0; i < n; ++i) k.mutable_at(i) = folder.intervals[static_cast<std::size_t>(i)].kept;
    return k;
  }();
  out["interval_replicates"] = replicates;
  out["interval_se"] = se;
  out["interval_lo"] = lo;
  out["interval_hi"] = hi;
  out["interval_rank_lo"] = rankLo;
  out["interval_rank_hi"] = rankHi;
  return out;
}

using Reals = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Flags = py::array_t<bool, py::array::c_style | py::array::forcecast>;
using Sides = py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>;

// The library's one-line summary of a result's tables (velk::summary).
// names: UTF-8 (bytes) or empty; fit: (errors, votes, correct, apre), None
// for a result never fitted (in more dimensions a result was fitted when a
// roll-call phase ran); polarityRow: the 0-based input row that oriented
// it, -1 for none known.
std::string summaryOf(int dimensions, const std::vector<std::string>& names, const Flags& legislatorKept,
                      const Flags& rollCallKept, const std::optional<py::tuple>& fit, std::int64_t seed,
                      int polarityRow) {
  // Builds a result that holds just what is passed in: the flags, names, fit, seed and orienting
  // row. Coordinates and planes stay empty, so it is fit for velk::summary here and not for the
  // calls that need points.
  velk::Result r;
  r.dimensions = dimensions;
  r.seed = static_cast<std::int32_t>(seed);
  // unchecked<1>() throws for an array that is not one-dimensional, which reaches Python as a
  // ValueError, so the loop below can take size() as the number of legislators.
  const auto lk = legislatorKept.unchecked<1>();
  r.legislators.resize(static_cast<std::size_t>(legislatorKept.size()));
  for (py::ssize_t i = 0; i < legislatorKept.size(); ++i) {
    velk::Legislator& l = r.legislators[static_cast<std::size_t>(i)];
    l.kept = lk(i);
    // The name list may be empty or shorter than the flags; legislators beyond its end keep an
    // empty name.
    if (static_cast<std::size_t>(i) < names.size()) l.name = names[static_cast<std::size_t>(i)];
  }
  const auto ck = rollCallKept.unchecked<1>();
  r.rollCalls.resize(static_cast<std::size_t>(rollCallKept.size()));
  for (py::ssize_t j = 0; j < rollCallKept.size(); ++j) r.rollCalls[static_cast<std::size_t>(j)].kept = ck(j);
  if (fit) {
    // The length is tested before the fields are taken by position. A tuple from fitTuple() has
    // six entries and is refused here, where it would otherwise put the phase name in the place of
    // errors.
    if (fit->size() != 4) throw py::value_error("fit: expected (errors, votes, correct, apre)");
    r.fit.errors = (*fit)[0].cast<long long>();
    r.fit.votes = (*fit)[1].cast<long long>();
    r.fit.correct = (*fit)[2].cast<float>();
    r.fit.apre = (*fit)[3].cast<float>();
    // One phase entry is enough to mark the result as fitted. With fit = None the list stays
    // empty, and the summary can tell a result that was only started from one that was fitted.
    r.phases.push_back(velk::Fit{velk::Phase::kRollCalls});
  }
  r.polarityRow1 = polarityRow;
  return velk::summary(r);
}

// The votes a result predicts, by the library's rule, from its tables: the
// codes 1 (yea), 6 (nay) and 0 (none), legislators by roll calls. polarity:
// 1 the yeas above the cut, -1 below, 0 none; cut: cut1D in one dimension,
// the plane's cut in more; NaN coordinates or cuts give no prediction.
py::array_t<std::int8_t> predicted(int dimensions, const Flags& legislatorKept, const Reals& coordinates,
                                   const Flags& rollCallKept, const Sides& polarity, const Reals& cut,
                                   const Reals& normals) {
  // The flags set the two sizes, and the other tables have to agree with them.
  const py::ssize_t n = legislatorKept.size(), m = rollCallKept.size(), d = dimensions;
  // The views below do not check bounds, so the shapes are settled first. With n = 100, m = 30 and
  // d = 2, coordinates must be 100 x 2, normals 30 x 2, and polarity and cut 30 long; normals are
  // required in one dimension as well, as 30 x 1, though not used there.
  if (coordinates.ndim() != 2 || coordinates.shape(0) != n || coordinates.shape(1) != d || polarity.size() != m ||
      cut.size() != m || normals.ndim() != 2 || normals.shape(0) != m || normals.shape(1) != d)
    throw py::value_error("the tables of the result do not fit together");
  velk::Result r;
  r.dimensions = dimensions;
  r.legislators.resize(static_cast<std::size_t>(n));
  const auto lk = legislatorKept.unchecked<1>();
  const auto x = coordinates.unchecked<2>();
  for (py::ssize_t i = 0; i < n; ++i) {
    velk::Legislator& l = r.legislators[static_cast<std::size_t>(i)];
    l.kept = lk(i);
    // The first NaN ends the loop and clears kept. For a point (0.3, NaN) the pass k = 0 stores
    // 0.3, and k = 1 stores the NaN but marks the row as removed, so its partly filled coordinates
    // do not count as a point.
    for (py::ssize_t k = 0; k < d && l.kept; ++k) {
      l.kept = !std::isnan(x(i, k));
      l.coordinates.push_back(static_cast<float>(x(i, k)));
    }
  }
  r.rollCalls.resize(static_cast<std::size_t>(m));
  const auto ck = rollCallKept.unchecked<1>();
  const auto side = polarity.unchecked<1>();
  const auto c = cut.unchecked<1>();
  const auto w = normals.unchecked<2>();
  for (py::ssize_t j = 0; j < m; ++j) {
    velk::RollCall& rc = r.rollCalls[static_cast<std::size_t>(j)];
    // A roll call predicts votes only if it was kept, has a yea side and has a cut. Lacking one of
    // the three it is marked as removed, and the continue leaves its side and plane at their
    // defaults.
    rc.kept = ck(j) && side(j) != 0 && !std::isnan(c(j));
    if (!rc.kept) continue;
    velk::setYeaSide(rc, side(j));
    // The library keeps the cut of a line and the cut of a plane in different fields, and the
    // caller passes either one as cut, so the dimension decides where it goes.
    if (d == 1) {
      rc.cut1D = static_cast<float>(c(j));
    } else {
      rc.cutPoint = static_cast<float>(c(j));
      for (py::ssize_t k = 0; k < d; ++k) rc.normal.push_back(static_cast<float>(w(j, k)));
    }
  }
  const std::vector<std::int8_t> codes = velk::predictedVotes(r);
  py::array_t<std::int8_t> out({n, m});
  // One byte per code, in row order, n x m in all when there is something to predict; the test for
  // an empty vector avoids a copy from a null pointer.
  if (!codes.empty()) std::memcpy(out.mutable_data(), codes.data(), codes.size());
  return out;
}

// A finished result from the arrays of resultDict (as the Python layer
// rebuilds them from a Result's tables): the points, the planes and their
// polarity, the counts a turn carries along.
velk::Result resultOfDict(const py::dict& d) {
  // The way back from resultDict(), used by scaleFrom(), placeRollCalls(), placeLegislators() and
  // turn(). It restores the fields read below and leaves the others, such as votes, ranks, phases
  // and eigenvalues, at their defaults.
  velk::Result r;
  r.dimensions = d["dimensions"].cast<int>();
  r.seed = d["seed"].cast<std::int32_t>();
  // "names" is not among the keys resultDict() writes, so the caller has to add it, one per
  // legislator. The cast takes str as well as bytes; a key missing from the dict raises KeyError.
  const auto names = d["names"].cast<std::vector<std::string>>();
  // The casts convert to the exact element type in contiguous row order, which the data()[i] reads
  // below depend on. The arrays are held in locals because a cast may have made a new copy that
  // nothing else keeps alive.
  const auto lKept = d["legislator_kept"].cast<py::array_t<bool, py::array::c_style | py::array::forcecast>>();
  const auto lErrors =
      d["legislator_errors"].cast<py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>>();
  const auto coords = d["coordinates"].cast<py::array_t<float, py::array::c_style | py::array::forcecast>>();
  const auto cKept = d["rollcall_kept"].cast<py::array_t<bool, py::array::c_style | py::array::forcecast>>();
  const auto ints = [&](const char* key) {
    return d[key].cast<py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>>();
  };
  const auto polarity = ints("rollcall_polarity"), yeas = ints("rollcall_yeas"), nays = ints("rollcall_nays"),
             errors = ints("rollcall_errors"), below = ints("rollcall_below"), above = ints("rollcall_above");
  const auto cut = d["rollcall_cut"].cast<py::array_t<float, py::array::c_style | py::array::forcecast>>();
  const auto pre = d["rollcall_pre"].cast<py::array_t<float, py::array::c_style | py::array::forcecast>>();
  const auto normals = d["normals"].cast<py::array_t<float, py::array::c_style | py::array::forcecast>>();
  const py::ssize_t n = lKept.size(), m = cKept.size(), dims = r.dimensions;
  // For n = 3 legislators, 4 roll calls and 2 dimensions, coordinates must hold 6 values and
  // normals 8. The slices taken below by i * dims and j * dims rest on this, and dims < 1 is
  // refused first because sizes of zero would otherwise agree.
  if (dims < 1 || static_cast<py::ssize_t>(names.size()) != n || coords.size() != n * dims ||
      normals.size() != m * dims || polarity.size() != m || cut.size() != m || lErrors.size() != n)
    throw py::value_error("result: its tables do not agree in size");
  r.legislators.resize(static_cast<std::size_t>(n));
  for (py::ssize_t i = 0; i < n; ++i) {
    velk::Legislator& l = r.legislators[static_cast<std::size_t>(i)];
    l.name = names[static_cast<std::size_t>(i)];
    l.kept = lKept.data()[i];
    l.errors = lErrors.data()[i];
    // Row i is the slice from i * dims up to (i + 1) * dims: for i = 2 and dims = 2, elements 4
    // and 5. A removed legislator's row holds NaN, so it is not copied, and his coordinates stay
    // empty, as resultDict() expects.
    if (l.kept) l.coordinates.assign(coords.data() + i * dims, coords.data() + (i + 1) * dims);
  }
  r.rollCalls.resize(static_cast<std::size_t>(m));
  for (py::ssize_t j = 0; j < m; ++j) {
    velk::RollCall& c = r.rollCalls[static_cast<std::size_t>(j)];
    c.kept = cKept.data()[j];
    // Removed roll calls keep their default counts and an empty normal; the column still has its
    // entry, so indices continue to match the input.
    if (!c.kept) continue;
    velk::setYeaSide(c, polarity.data()[j]);  // the yea side as the tables give it
    c.yeas = yeas.data()[j];
    c.nays = nays.data()[j];
    c.errors = errors.data()[j];
    c.below = below.data()[j];
    c.above = above.data()[j];
    c.pre = pre.data()[j];
    // In one dimension there is no plane: the roll call then carries its side, its counts and pre,
    // but neither cutPoint nor normal.
    if (dims >= 2) {
      c.cutPoint = cut.data()[j];
      c.normal.assign(normals.data() + j * dims, normals.data() + (j + 1) * dims);
    }
  }
  return r;
}

// scale_from: velk::scale started from a finished result's points (a warm
// start), the result given as resultOfDict's arrays.
py::dict scaleFrom(const Codes& codes, const std::vector<std::string>& names, const py::dict& settings,
                   const std::vector<std::string>& groups, int threads, const py::dict& startArrays) {
  // The start is rebuilt before anything else and copied out of the Python dict, so the worker can
  // read it without the GIL. It is lent by reference, while the votes are moved in as in scale().
  const velk::Result start = resultOfDict(startArrays);
  velk::Options options = optionsOf(settings, groups);
  velk::Votes votes = votesOf(codes, names);
  options.threads = threads;
  std::atomic<bool> cancel{false};
  options.cancel = &cancel;
  const velk::Result result =
      run<velk::Result>([&votes, &options, &start] { return velk::scale(std::move(votes), options, start); }, cancel);
  return resultDict(result);
}

// The result keeps the address of the caller's flag, so that flag must be declared before the
// options and outlive the run. An absent seed is passed on as absent, and the seed used comes back
// in the answer's "seed".
velk::PlaceOptions placeOptionsOf(std::optional<std::int64_t> seed, int threads, std::atomic<bool>& cancel) {
  velk::PlaceOptions o;
  o.seed = seed;
  o.threads = threads;
  o.cancel = &cancel;
  return o;
}

// A dict of the four figures without phase and step, which fitTuple() has: a placement is a single
// fit and not one of a series of phases.
py::dict fitOf(const velk::Fit& f) {
  py::dict out;
  out["errors"] = f.errors;
  out["votes"] = f.votes;
  out["correct"] = f.correct;
  out["apre"] = f.apre;
  return out;
}

// Fits new roll calls to the fixed points of a finished result. The votes come with their own
// names, because their rows need not be in the order of the result's legislators; "rows" and
// "notes" in the answer report how the two were matched.
py::dict placeRollCalls(const py::dict& resultArrays, const Codes& codes, const std::vector<std::string>& names,
                        std::optional<std::int64_t> seed, int threads) {
  const velk::Result result = resultOfDict(resultArrays);
  const velk::Votes votes = votesOf(codes, names);
  std::atomic<bool> cancel{false};
  const velk::PlaceOptions options = placeOptionsOf(seed, threads, cancel);
  const velk::RollCallPlacement p =
      run<velk::RollCallPlacement>([&] { return velk::placeRollCalls(result, votes, options); }, cancel);
  const auto m = static_cast<py::ssize_t>(p.rollCalls.size());
  const py::ssize_t d = p.dimensions;
  py::array_t<bool> placed(m);
  py::array_t<std::int32_t> yeas(m), nays(m), errors(m), low(m), high(m), below(m), above(m), polarity(m);
  py::array_t<float> pre(m), cutPoint(m), normals({m, d});
  py::list misclassified;
  for (py::ssize_t j = 0; j < m; ++j) {
    const velk::PlacedRollCall& c = p.rollCalls[static_cast<std::size_t>(j)];
    placed.mutable_data()[j] = c.placed;
    // Same rule as in resultDict(), but taken from the pair of codes, since a placed roll call is
    // not a velk::RollCall.
    polarity.mutable_data()[j] = velk::yeaSide(c.lowCode, c.highCode);
    yeas.mutable_data()[j] = c.yeas;
    nays.mutable_data()[j] = c.nays;
    errors.mutable_data()[j] = c.errors;
    low.mutable_data()[j] = c.lowCode;
    high.mutable_data()[j] = c.highCode;
    below.mutable_data()[j] = c.below;
    above.mutable_data()[j] = c.above;
    pre.mutable_data()[j] = c.pre;
    cutPoint.mutable_data()[j] = c.cutPoint;
    // The array is written through its flat pointer: column k of roll call j is at j * d + k, so
    // with d = 2 the pair j = 2, k = 1 lands on element 5. The normal is read only for a placed
    // roll call, as it may be empty otherwise.
    for (py::ssize_t k = 0; k < d; ++k)
      normals.mutable_data()[j * d + k] =
          c.placed ? c.normal[static_cast<std::size_t>(k)] : std::numeric_limits<float>::quiet_NaN();
    // A list with one entry per roll call, because the number of misclassified votes differs from
    // one to the next and would not fit a rectangular array. An entry is appended for unplaced
    // ones too, which keeps the positions in step.
    misclassified.append(py::cast(c.misclassified));
  }
  py::dict out;
  out["placed"] = placed;
  out["yeas"] = yeas;
  out["nays"] = nays;
  out["errors"] = errors;
  out["pre"] = pre;
  out["low_code"] = low;
  out["high_code"] = high;
  out["polarity"] = polarity;  // the library's yea side: 1 above the cut, -1 below, 0 none
  out["cut"] = cutPoint;
  out["normals"] = normals;
  out["below"] = below;
  out["above"] = above;
  out["misclassified"] = misclassified;
  out["rows"] = py::cast(p.matching.rows);
  out["notes"] = py::cast(p.matching.notes);
  out["fit"] = fitOf(p.fit);
  out["seed"] = p.seed;
  return out;
}

// The counterpart of placeRollCalls(): here the planes of the finished result stay fixed and
// points are sought for the legislators in votes. The arrays have one entry per legislator placed
// or refused, not per legislator of the result.
py::dict placeLegislators(const py::dict& resultArrays, const Codes& codes, const std::vector<std::string>& names,
                          std::optional<std::int64_t> seed, int threads) {
  const velk::Result result = resultOfDict(resultArrays);
  const velk::Votes votes = votesOf(codes, names);
  std::atomic<bool> cancel{false};
  const velk::PlaceOptions options = placeOptionsOf(seed, threads, cancel);
  const velk::LegislatorPlacement p =
      run<velk::LegislatorPlacement>([&] { return velk::placeLegislators(result, votes, options); }, cancel);
  const auto n = static_cast<py::ssize_t>(p.legislators.size());
  const py::ssize_t d = p.dimensions;
  py::array_t<bool> placed(n);
  // Named votesCast because votes is already the matrix that was passed in; it goes out under the
  // key "votes".
  py::array_t<std::int32_t> errors(n), votesCast(n);
  py::array_t<float> correct(n), coordinates({n, d});
  for (py::ssize_t i = 0; i < n; ++i) {
    const velk::PlacedLegislator& l = p.legislators[static_cast<std::size_t>(i)];
    placed.mutable_data()[i] = l.placed;
    errors.mutable_data()[i] = l.errors;
    votesCast.mutable_data()[i] = l.votes;
    correct.mutable_data()[i] = l.correct;
    // Unplaced legislators get NaN in the whole row, and their coordinates vector is not read. The
    // counts above are written for them as the library gives them, so Python should look at
    // "placed" first.
    for (py::ssize_t k = 0; k < d; ++k)
      coordinates.mutable_data()[i * d + k] =
          l.placed ? l.coordinates[static_cast<std::size_t>(k)] : std::numeric_limits<float>::quiet_NaN();
  }
  py::dict out;
  out["placed"] = placed;
  out["errors"] = errors;
  out["votes"] = votesCast;
  out["correct"] = correct;
  out["coordinates"] = coordinates;
  out["fit"] = fitOf(p.fit);
  out["seed"] = p.seed;
  return out;
}

// Turns a finished result onto a set of named reference points and returns the turned result with
// the rotation and measures of how well the two agree.
py::dict turn(const py::dict& resultArrays, const std::vector<std::string>& names,
              const py::array_t<float, py::array::c_style | py::array::forcecast>& points) {
  const velk::Result result = resultOfDict(resultArrays);
  velk::Configuration reference;
  reference.names = names;
  // The second extent is the number of dimensions; an array that is not two-dimensional has none
  // and is passed on as 0. The points are flattened in row order, so the point of names[i] begins
  // at i * dimensions.
  reference.dimensions = points.ndim() == 2 ? static_cast<int>(points.shape(1)) : 0;
  reference.points.assign(points.data(), points.data() + points.size());
  std::atomic<bool> unused{false};
  const velk::Turned t = run<velk::Turned>([&] { return velk::turn(result, reference); }, unused);
  // The turned result goes through resultDict() again, so it has the keys of any other result, but
  // fields that resultOfDict() did not restore come out at their defaults. Python has to take
  // those from the result it passed in.
  const py::dict turned = resultDict(t.result);
  py::dict out;
  out["result"] = turned;
  const auto d = static_cast<py::ssize_t>(t.rotation.dimensions);
  py::array_t<double> rotation({d, d});
  // Copies the matrix element by element in the order the library stores it. The array has room
  // for d * d values, which is what the rotation of d dimensions holds.
  std::copy(t.rotation.matrix.begin(), t.rotation.matrix.end(), rotation.mutable_data());
  out["rotation"] = rotation;
  out["reflected"] = t.rotation.reflected;
  out["shared"] = t.rotation.shared;
  out["correlation"] = py::cast(t.correlation);
  out["rms_distance"] = t.rmsDistance;
  return out;
}

}  // namespace

// Runs once, at import. The name _core must match the built module's file name, or Python does not
// find its init function.
PYBIND11_MODULE(_core, m) {
  m.doc() = "The velk library's calls; use the velk package, not this module.";
  m.def("version", &velk::version, "The library's release, MAJOR.MINOR.PATCH.");
  // In this and the definitions below, py::arg names are tied to the C++ parameters by position
  // and are what Python may use as keywords. Changing the order of parameters in a function means
  // changing the list here too; the compiler sees a wrong count but not two names swapped.
  m.def("scale", &scale, py::arg("codes"), py::arg("names"), py::arg("settings"), py::arg("groups"), py::arg("threads"),
        "scale(codes, names, settings, groups, threads) -> dict: velk::scale on an int8 matrix of the codes 0-9 "
        "with UTF-8 names (bytes, or an empty list), the settings by velk::setOption's names, the GIL released; "
        "see velk.scale.");
  m.def("scale_sparse", &scaleSparse, py::arg("legislators"), py::arg("rollcalls"), py::arg("rows"), py::arg("columns"),
        py::arg("codes"), py::arg("names"), py::arg("settings"), py::arg("groups"), py::arg("threads"),
        "scale_sparse(legislators, rollcalls, rows, columns, codes, names, settings, groups, threads) -> dict: "
        "velk::scale of a long table (velk::SparseVotes), the entries as int32 rows and columns and int8 codes, "
        "the GIL released; see velk.scale.");
  m.def("long_columns", &longColumns, py::arg("header"), py::arg("where"),
        "long_columns(header, where) -> dict: velk::longTableColumns, the 0-based column of each role.");
  m.def(
      "is_long_header", [](const std::vector<std::string>& header) { return velk::isLongTableHeader(header); },
      py::arg("header"), "is_long_header(header) -> bool: velk::isLongTableHeader.");
  // The keyword "start" is the dict that resultOfDict() reads, so it must include "names" for the
  // starting points in addition to the names of the votes.
  m.def("scale_from", &scaleFrom, py::arg("codes"), py::arg("names"), py::arg("settings"), py::arg("groups"),
        py::arg("threads"), py::arg("start"),
        "scale_from(codes, names, settings, groups, threads, start) -> dict: velk::scale from a result's points "
        "(resultOfDict's arrays), the GIL released; see velk.scale's start.");
  m.def("restarts", &restarts, py::arg("codes"), py::arg("names"), py::arg("settings"), py::arg("groups"),
        py::arg("threads"), py::arg("count"),
        "restarts(codes, names, settings, groups, threads, count) -> dict: velk::restarts, the GIL released; see "
        "velk.restarts.");
  // The keyword "restarts" fills the parameter restartCount, which has another name in C++ because
  // restarts is already a function here.
  m.def("bootstrap", &bootstrap, py::arg("codes"), py::arg("names"), py::arg("settings"), py::arg("groups"),
        py::arg("threads"), py::arg("replicates"), py::arg("restarts"), py::arg("method"), py::arg("chambers"),
        py::arg("chamber_replicates"),
        "bootstrap(codes, names, settings, groups, threads, replicates, restarts, method, chambers, "
        "chamber_replicates) -> dict: velk::bootstrap, the GIL released; see velk.bootstrap.");
  m.def("options", &options, py::arg("settings"),
        "options(settings) -> dict: the settings a call runs with (the library's defaults for those absent), "
        "checked by the library.");
  m.def("kept", &kept, py::arg("codes"), py::arg("min_votes"),
        "kept(codes, min_votes) -> bool array: per legislator, whether screening keeps him.");
  m.def("find_legislator", &findLegislator, py::arg("names"), py::arg("text"), py::arg("otherwise"),
        "find_legislator(names, text, otherwise) -> int: the 0-based row a name or part of one names.");
  m.def(
      "vote_code", [](const std::string& cell) { return velk::voteCode(cell); }, py::arg("cell"),
      "vote_code(cell) -> int: the digit code of a cell of text (UTF-8 bytes) by the library's word table, -1 for "
      "none.");
  m.def(
      "is_missing_cell", [](const std::string& cell) { return velk::isMissingCell(cell); }, py::arg("cell"),
      "is_missing_cell(cell) -> bool: whether a cell of text stands for a missing vote.");
  m.def(
      "vote_words",
      [] {
        // Builds a new list at each call, so Python code that changes it does not affect the
        // library's table.
        py::list out;
        for (const velk::VoteWord& w : velk::voteWords()) out.append(py::make_tuple(w.digit, py::str(w.words)));
        return out;
      },
      "vote_words() -> list of (digit, words): the library's word table.");
  // Published as a plain int, like the group constants below, so that Python takes the value from
  // the library and has no copy of its own to keep in step.
  m.attr("missing_vote") = static_cast<int>(velk::kMissingVote);
  m.def(
      "group_side", [](const std::string& group) { return static_cast<int>(velk::groupSide(group)); }, py::arg("group"),
      "group_side(group) -> int: the side a group (party) label is drawn on and oriented to: GROUP_LEFT, "
      "GROUP_RIGHT or GROUP_OTHER.");
  // group_side() returns the same enum cast to int, so its answer can be compared directly with
  // these three constants.
  m.attr("GROUP_OTHER") = static_cast<int>(velk::GroupSide::kOther);
  m.attr("GROUP_LEFT") = static_cast<int>(velk::GroupSide::kLeft);
  m.attr("GROUP_RIGHT") = static_cast<int>(velk::GroupSide::kRight);
  m.def("read_votes", &readVotes, py::arg("path"), py::arg("format"), py::arg("name_length"), py::arg("roll_calls"),
        "read_votes(path, format, name_length, roll_calls) -> (codes, names): velk::readVotes; names as bytes.");
  m.def("read_run", &readRun, py::arg("path"), py::arg("members"),
        "read_run(path, members) -> dict: velk::readRun; the result as scale() gives it, and the folder's tables.");
  m.def("predicted", &predicted, py::arg("dimensions"), py::arg("legislator_kept"), py::arg("coordinates"),
        py::arg("rollcall_kept"), py::arg("polarity"), py::arg("cut"), py::arg("normals"),
        "predicted(...) -> int8 matrix: velk::predictedVotes of a result's tables; see Result.predicted_votes.");
  m.def("summary", &summaryOf, py::arg("dimensions"), py::arg("names"), py::arg("legislator_kept"),
        py::arg("rollcall_kept"), py::arg("fit"), py::arg("seed"), py::arg("polarity_row"),
        "summary(...) -> str: velk::summary, the one-line summary of a result's tables; see Result.__repr__.");
  m.def("place_rollcalls", &placeRollCalls, py::arg("result"), py::arg("codes"), py::arg("names"), py::arg("seed"),
        py::arg("threads"),
        "place_rollcalls(result, codes, names, seed, threads) -> dict: velk::placeRollCalls; see "
        "velk.place_rollcalls.");
  m.def("place_legislators", &placeLegislators, py::arg("result"), py::arg("codes"), py::arg("names"), py::arg("seed"),
        py::arg("threads"),
        "place_legislators(result, codes, names, seed, threads) -> dict: velk::placeLegislators; see "
        "velk.place_legislators.");
  m.def("turn", &turn, py::arg("result"), py::arg("names"), py::arg("points"),
        "turn(result, names, points) -> dict: velk::turn onto named points; see velk.turn.");
  // The limits are read from the library when the module is loaded, which lets the Python layer
  // check or describe a range without repeating the numbers.
  m.attr("max_dimensions") = velk::kMaxDimensions;
  m.attr("min_seed") = velk::kMinSeed;
  m.attr("max_seed") = velk::kMaxSeed;
}
