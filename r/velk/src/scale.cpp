// The package's one door into the velk library: a vote matrix from R goes
// to velk::scale() and its result comes back as plain R vectors, which the
// R code turns into data frames.
//
// The scaling runs on a worker thread while this, R's thread, waits and
// looks for a user interrupt between short waits. An interrupt sets the
// library's cancel flag; the worker stops at its next item and is joined
// before R is told, so no thread outlives the call and nothing of R is
// touched off R's thread. Library failures come back as a (class, message)
// pair for the R code to raise as a condition: no C++ exception and no R
// longjmp crosses the other's frames.
#include <Rcpp.h>

#include <velk/velk.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// The poll of R_CheckUserInterrupt must not jump out of the C++ frames that
// hold the worker: R_ToplevelExec runs it in its own context and reports an
// interrupt as FALSE instead.
void checkInterrupt(void*) { R_CheckUserInterrupt(); }
bool interruptRequested() { return R_ToplevelExec(checkInterrupt, nullptr) == FALSE; }

struct Failure {
  std::string condition;  // the R condition class
  std::string message;
};

// The library's exception as an R condition class and message.
Failure failureOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const velk::InputError& e) {
    return {"velk_input_error", e.what()};
  } catch (const velk::CheckFailed& e) {
    return {"velk_check_failed", e.what()};
  } catch (const velk::Cancelled& e) {
    return {"velk_cancelled", e.what()};
  } catch (const velk::Error& e) {
    return {"velk_error", e.what()};
  } catch (const std::bad_alloc&) {
    return {"velk_error", "not enough memory for the run"};
  } catch (const std::exception& e) {
    return {"velk_error", std::string("the run failed: ") + e.what()};
  } catch (...) {
    return {"velk_error", "the run failed for an unknown reason"};
  }
}

Rcpp::List failureList(const Failure& f) {
  return Rcpp::List::create(Rcpp::Named("condition") = f.condition, Rcpp::Named("message") = f.message);
}

// A value the library leaves unset (NaN) is NA in R.
double real(float v) { return std::isnan(v) ? NA_REAL : static_cast<double>(v); }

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

Rcpp::List legislatorColumns(const velk::Result& r) {
  const int n = static_cast<int>(r.legislators.size()), d = r.dimensions;
  Rcpp::LogicalVector kept(n);
  Rcpp::NumericMatrix coordinates(n, d);
  Rcpp::IntegerVector errors(n), votes(n);
  Rcpp::NumericVector correct(n), distance(n), rank(n);
  for (int i = 0; i < n; ++i) {
    const velk::Legislator& l = r.legislators[static_cast<std::size_t>(i)];
    kept[i] = l.kept;
    for (int k = 0; k < d; ++k)
      coordinates(i, k) = l.kept && k < static_cast<int>(l.coordinates.size())
                              ? static_cast<double>(l.coordinates[static_cast<std::size_t>(k)])
                              : NA_REAL;
    errors[i] = l.kept ? l.errors : NA_INTEGER;
    votes[i] = l.kept ? l.votes : NA_INTEGER;
    correct[i] = l.kept ? real(l.correct) : NA_REAL;
    distance[i] = l.kept ? real(l.distance) : NA_REAL;
    rank[i] = l.kept ? real(l.rank) : NA_REAL;
  }
  return Rcpp::List::create(Rcpp::Named("kept") = kept, Rcpp::Named("coordinates") = coordinates,
                            Rcpp::Named("errors") = errors, Rcpp::Named("votes") = votes,
                            Rcpp::Named("correct") = correct, Rcpp::Named("distance") = distance,
                            Rcpp::Named("rank") = rank);
}

Rcpp::List rollCallColumns(const velk::Result& r) {
  const int m = static_cast<int>(r.rollCalls.size()), d = r.dimensions;
  Rcpp::LogicalVector kept(m);
  Rcpp::IntegerVector yeas(m), nays(m), errors(m), lowCode(m), highCode(m);
  Rcpp::NumericVector pre(m), cutPoint(m), cutRank(m);
  Rcpp::NumericMatrix normal(m, d);
  for (int j = 0; j < m; ++j) {
    const velk::RollCall& c = r.rollCalls[static_cast<std::size_t>(j)];
    kept[j] = c.kept;
    yeas[j] = c.kept ? c.yeas : NA_INTEGER;
    nays[j] = c.kept ? c.nays : NA_INTEGER;
    errors[j] = c.kept ? c.errors : NA_INTEGER;
    lowCode[j] = c.kept ? c.lowCode : NA_INTEGER;
    highCode[j] = c.kept ? c.highCode : NA_INTEGER;
    pre[j] = c.kept ? real(c.pre) : NA_REAL;
    cutPoint[j] = c.kept ? real(c.cutPoint) : NA_REAL;
    cutRank[j] = c.kept ? real(c.cutRank) : NA_REAL;
    for (int k = 0; k < d; ++k)
      normal(j, k) = c.kept && k < static_cast<int>(c.normal.size())
                         ? static_cast<double>(c.normal[static_cast<std::size_t>(k)])
                         : NA_REAL;
  }
  return Rcpp::List::create(Rcpp::Named("kept") = kept, Rcpp::Named("yeas") = yeas, Rcpp::Named("nays") = nays,
                            Rcpp::Named("errors") = errors, Rcpp::Named("pre") = pre,
                            Rcpp::Named("lowCode") = lowCode, Rcpp::Named("highCode") = highCode,
                            Rcpp::Named("cutPoint") = cutPoint, Rcpp::Named("normal") = normal,
                            Rcpp::Named("cutRank") = cutRank);
}

Rcpp::List fitColumns(const std::vector<velk::Fit>& fits) {
  const int n = static_cast<int>(fits.size());
  Rcpp::CharacterVector phase(n);
  Rcpp::IntegerVector step(n);
  Rcpp::NumericVector errors(n), votes(n), correct(n), apre(n);
  for (int k = 0; k < n; ++k) {
    const velk::Fit& f = fits[static_cast<std::size_t>(k)];
    phase[k] = phaseName(f.phase);
    step[k] = f.step;
    errors[k] = static_cast<double>(f.errors);
    votes[k] = static_cast<double>(f.votes);
    correct[k] = real(f.correct);
    apre[k] = real(f.apre);
  }
  return Rcpp::List::create(Rcpp::Named("phase") = phase, Rcpp::Named("step") = step,
                            Rcpp::Named("errors") = errors, Rcpp::Named("votes") = votes,
                            Rcpp::Named("correct") = correct, Rcpp::Named("apre") = apre);
}

Rcpp::List resultList(const velk::Result& r) {
  Rcpp::NumericVector eigenvalues(r.eigenvalues.size());
  for (std::size_t k = 0; k < r.eigenvalues.size(); ++k) eigenvalues[static_cast<R_xlen_t>(k)] = real(r.eigenvalues[k]);
  return Rcpp::List::create(Rcpp::Named("dimensions") = r.dimensions, Rcpp::Named("seed") = r.seed,
                            Rcpp::Named("legislators") = legislatorColumns(r),
                            Rcpp::Named("rollcalls") = rollCallColumns(r),
                            Rcpp::Named("fit") = fitColumns({r.fit}), Rcpp::Named("phases") = fitColumns(r.phases),
                            Rcpp::Named("eigenvalues") = eigenvalues);
}

}  // namespace

// velk_scale: one scaling, interruptible.
//
//   codes       in  legislators x roll calls, the digit codes 0-9 (checked
//                   by the caller; anything else reaches the library's check)
//   dimensions, iterations, minVotes, lopsidedCutoff, sharpeningPasses
//               in  velk::Options
//   polarity1, polarity2
//               in  0-based input rows, or -1 for the library's default
//   seed        in  1 to 2147483646, or NA for a seed from the clock
//   threads     in  0 for the OpenMP default, else the thread count
//
// Returns list(dimensions, seed, legislators, rollcalls, fit, phases,
// eigenvalues), or list(condition, message) when the library refused or
// failed. An interrupt is passed on to R once the worker has stopped.
// [[Rcpp::export(.velk_scale)]]
Rcpp::List velkScale(Rcpp::IntegerMatrix codes, int dimensions, int iterations, int minVotes,
                     double lopsidedCutoff, int sharpeningPasses, int polarity1, int polarity2, double seed,
                     int threads) {
  const int n = codes.nrow(), m = codes.ncol();
  velk::Votes votes(n, m);
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) {
      const int c = codes(i, j);
      // Out of range stays out of range, so that the library names it.
      votes(i, j) = static_cast<std::int8_t>(c >= 0 && c <= 9 ? c : -1);
    }
  votes.names.clear();  // the R side keeps the names

  std::atomic<bool> cancel{false};
  velk::Options options;
  options.dimensions = dimensions;
  options.iterations = iterations;
  options.minVotes = minVotes;
  options.lopsidedCutoff = static_cast<float>(lopsidedCutoff);
  options.sharpeningPasses = sharpeningPasses;
  if (polarity1 >= 0) options.polarityLegislator1 = polarity1;
  if (polarity2 >= 0) options.polarityLegislator2 = polarity2;
  if (!ISNAN(seed)) options.seed = static_cast<std::int64_t>(seed);
  options.threads = threads;
  options.cancel = &cancel;

  velk::Result result;
  std::exception_ptr error;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        result = velk::scale(std::move(votes), options);
      } catch (...) {
        error = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(mutex);
      done = true;
      finished.notify_one();
    });
  } catch (const std::system_error& e) {
    return failureList({"velk_error", std::string("cannot start the run's thread: ") + e.what()});
  }

  // Whatever happens below, the worker is stopped and joined before this
  // frame goes: a joinable thread's destructor would end the process.
  struct Joiner {
    std::thread& worker;
    std::atomic<bool>& cancel;
    ~Joiner() {
      if (!worker.joinable()) return;
      cancel.store(true);
      worker.join();
    }
  } joiner{worker, cancel};

  bool interrupted = false;
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!done) {
      finished.wait_for(lock, std::chrono::milliseconds(100));
      if (done || interrupted) continue;
      lock.unlock();
      if (interruptRequested()) {
        interrupted = true;
        cancel.store(true);
      }
      lock.lock();
    }
  }
  worker.join();

  if (interrupted) throw Rcpp::internal::InterruptedException();
  if (error) return failureList(failureOf(error));
  return resultList(result);
}

// The library's release.
// [[Rcpp::export(.velk_version)]]
std::string velkVersion() { return velk::version(); }
