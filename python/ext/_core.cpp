// velk._core: the library's scale() and readVotes() for Python.
//
// The Python layer (velk/__init__.py and its modules) turns tables into
// code matrices and the arrays returned here into DataFrames; this file only
// crosses the language boundary. A scaling runs on a worker thread with the
// GIL released, so other Python threads go on and two calls can run at once;
// the calling thread waits in short slices and, holding the GIL only for
// that moment, lets Python run its signal handlers. When one raises (Ctrl-C:
// KeyboardInterrupt) the library's cancel flag stops the run at its next
// item, and the handler's exception is raised once the worker has ended.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <velk/velk.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <future>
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
  py::object cls = py::module_::import("velk._errors").attr(name);
  PyErr_SetString(cls.ptr(), e.what());
  throw py::error_already_set();
}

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
  std::promise<T> promise;
  std::future<T> done = promise.get_future();
  std::optional<py::error_already_set> interrupted;
  {
    py::gil_scoped_release released;
    std::thread worker([&promise, &fn] {
      try {
        promise.set_value(fn());
      } catch (...) {
        promise.set_exception(std::current_exception());
      }
    });
    while (done.wait_for(kSlice) != std::future_status::ready) {
      if (interrupted) continue;  // the flag is set; the run ends at its next item
      py::gil_scoped_acquire held;
      if (PyErr_CheckSignals() != 0) {
        interrupted.emplace();  // takes the pending exception out of the thread state
        cancel.store(true);
      }
    }
    worker.join();
  }
  if (interrupted) throw *interrupted;
  try {
    return done.get();
  } catch (const velk::Error& e) {
    raiseLibraryError(e);
  }
}

template <class T>
py::array_t<T> vectorArray(const std::vector<T>& v) {
  py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
  if (!v.empty()) std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(T));
  return a;
}

const char* phaseName(velk::Phase p) {
  switch (p) {
    case velk::Phase::kRollCalls:
      return "rollcalls";
    case velk::Phase::kLegislators:
      return "legislators";
    case velk::Phase::kSharpening:
      return "sharpening";
    case velk::Phase::kFinal:
      break;
  }
  return "final";
}

py::tuple fitTuple(const velk::Fit& f) {
  return py::make_tuple(phaseName(f.phase), f.step, f.errors, f.votes, f.correct, f.apre);
}

// The result as plain arrays, one entry per row and column of the input;
// a value the library leaves out (a removed row, the other kind of run) is
// NaN in a float array and 0 in an integer one, with `kept` to tell.
py::dict resultDict(const velk::Result& r) {
  const auto n = static_cast<py::ssize_t>(r.legislators.size());
  const auto m = static_cast<py::ssize_t>(r.rollCalls.size());
  const py::ssize_t d = r.dimensions;
  const float nan = std::nanf("");

  py::array_t<bool> lKept(n);
  py::array_t<std::int32_t> lErrors(n), lVotes(n);
  py::array_t<float> lCorrect(n), lDistance(n), lRank(n), lCoords({n, d});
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
    for (py::ssize_t k = 0; k < d; ++k)
      lx(i, k) = l.kept && static_cast<std::size_t>(k) < l.coordinates.size() ? l.coordinates[static_cast<std::size_t>(k)] : nan;
  }

  py::array_t<bool> cKept(m);
  py::array_t<std::int32_t> cYeas(m), cNays(m), cErrors(m), cLow(m), cHigh(m), cBelow(m), cAbove(m);
  py::array_t<float> cPre(m), cCut(m), cCutRank(m), cNormal({m, d});
  auto ck = cKept.mutable_unchecked<1>();
  auto cy = cYeas.mutable_unchecked<1>(), cn = cNays.mutable_unchecked<1>(), ce = cErrors.mutable_unchecked<1>();
  auto clo = cLow.mutable_unchecked<1>(), chi = cHigh.mutable_unchecked<1>();
  auto cb = cBelow.mutable_unchecked<1>(), ca = cAbove.mutable_unchecked<1>();
  auto cp = cPre.mutable_unchecked<1>(), cc = cCut.mutable_unchecked<1>(), cr = cCutRank.mutable_unchecked<1>();
  auto cx = cNormal.mutable_unchecked<2>();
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
    cc(j) = c.cutPoint;
    cr(j) = c.cutRank;
    for (py::ssize_t k = 0; k < d; ++k)
      cx(j, k) = static_cast<std::size_t>(k) < c.normal.size() ? c.normal[static_cast<std::size_t>(k)] : nan;
  }

  py::list phases;
  for (const velk::Fit& f : r.phases) phases.append(fitTuple(f));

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
  out["normals"] = cNormal;
  out["phases"] = phases;
  out["fit"] = fitTuple(r.fit);
  out["eigenvalues"] = vectorArray(r.eigenvalues);
  return out;
}

py::dict scale(py::array_t<std::int8_t, py::array::c_style | py::array::forcecast> codes,
               const std::vector<std::string>& names, int dimensions, int iterations, int minVotes,
               float cutoff, int sharpen, std::optional<int> polarity1, std::optional<int> polarity2,
               std::optional<std::int64_t> seed, int threads) {
  if (codes.ndim() != 2) throw py::value_error("codes: expected a two-dimensional array");
  const py::ssize_t rows = codes.shape(0), columns = codes.shape(1);
  if (rows > INT32_MAX || columns > INT32_MAX) throw py::value_error("codes: too many rows or columns");
  velk::Votes votes;
  votes.legislators = static_cast<int>(rows);
  votes.rollCalls = static_cast<int>(columns);
  votes.codes.assign(codes.data(), codes.data() + codes.size());
  votes.names = names;

  velk::Options options;
  options.dimensions = dimensions;
  options.iterations = iterations;
  options.minVotes = minVotes;
  options.lopsidedCutoff = cutoff;
  options.sharpeningPasses = sharpen;
  options.polarityLegislator1 = polarity1;
  options.polarityLegislator2 = polarity2;
  options.seed = seed;
  options.threads = threads;
  std::atomic<bool> cancel{false};
  options.cancel = &cancel;

  const velk::Result result =
      run<velk::Result>([&votes, &options] { return velk::scale(std::move(votes), options); }, cancel);
  return resultDict(result);
}

py::tuple readVotes(const std::string& path, const std::string& format, int nameLength, int rollCalls) {
  std::atomic<bool> unused{false};
  velk::Votes v = run<velk::Votes>(
      [&] { return velk::readVotes(std::filesystem::path(path), format, nameLength, rollCalls); }, unused);
  py::array_t<std::int8_t> codes({static_cast<py::ssize_t>(v.legislators), static_cast<py::ssize_t>(v.rollCalls)});
  if (!v.codes.empty()) std::memcpy(codes.mutable_data(), v.codes.data(), v.codes.size());
  py::list names;
  for (const std::string& name : v.names) names.append(py::bytes(name));
  return py::make_tuple(codes, names);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The velk library's calls; use the velk package, not this module.";
  m.def("version", &velk::version, "The library's release, MAJOR.MINOR.PATCH.");
  m.def("scale", &scale, py::arg("codes"), py::arg("names"), py::arg("dimensions"), py::arg("iterations"),
        py::arg("min_votes"), py::arg("cutoff"), py::arg("sharpen"), py::arg("polarity1"), py::arg("polarity2"),
        py::arg("seed"), py::arg("threads"),
        "scale(codes, names, ...) -> dict: velk::scale on an int8 matrix of the codes 0-9 with UTF-8 names "
        "(bytes, or an empty list), the GIL released; see velk.scale.");
  m.def("read_votes", &readVotes, py::arg("path"), py::arg("format"), py::arg("name_length"), py::arg("roll_calls"),
        "read_votes(path, format, name_length, roll_calls) -> (codes, names): velk::readVotes; names as bytes.");
  m.attr("max_dimensions") = velk::kMaxDimensions;
  m.attr("min_seed") = velk::kMinSeed;
  m.attr("max_seed") = velk::kMaxSeed;
}
