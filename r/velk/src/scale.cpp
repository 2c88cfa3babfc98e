// The package's one door into the velk library: a vote matrix from R goes
// to velk::scale(), velk::restarts() or velk::bootstrap() (or, with a
// result, to the placements and the turn of velk/place.hpp), and the result
// comes back as plain R vectors, which the R code turns into data frames.
//
// The work runs on a worker thread while this, R's thread, waits and
// looks for a user interrupt between short waits. An interrupt sets the
// library's cancel flag; the worker stops at its next item and is joined
// before R is told, so no thread outlives the call and nothing of R is
// touched off R's thread. Library failures come back as a (class, message)
// pair for the R code to raise as a condition: no C++ exception and no R
// longjmp crosses the other's frames.
#include <Rcpp.h>

#include <velk/place.hpp>
#include <velk/run_folder.hpp>
#include <velk/uncertainty.hpp>
#include <velk/velk.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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
  Rcpp::IntegerVector yeas(m), nays(m), errors(m), lowCode(m), highCode(m), polarity(m);
  Rcpp::NumericVector pre(m), cutPoint(m), cutRank(m), cut1D(m), cut1DRank(m);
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
    cut1D[j] = c.kept ? real(c.cut1D) : NA_REAL;
    cut1DRank[j] = c.kept ? real(c.cut1DRank) : NA_REAL;
    const int side = velk::yeaSide(c);
    polarity[j] = c.kept && side != 0 ? side : NA_INTEGER;
    for (int k = 0; k < d; ++k)
      normal(j, k) = c.kept && k < static_cast<int>(c.normal.size())
                         ? static_cast<double>(c.normal[static_cast<std::size_t>(k)])
                         : NA_REAL;
  }
  return Rcpp::List::create(Rcpp::Named("kept") = kept, Rcpp::Named("yeas") = yeas, Rcpp::Named("nays") = nays,
                            Rcpp::Named("errors") = errors, Rcpp::Named("pre") = pre, Rcpp::Named("lowCode") = lowCode,
                            Rcpp::Named("highCode") = highCode, Rcpp::Named("cutPoint") = cutPoint,
                            Rcpp::Named("normal") = normal, Rcpp::Named("cutRank") = cutRank,
                            Rcpp::Named("cut1D") = cut1D, Rcpp::Named("cut1DRank") = cut1DRank,
                            Rcpp::Named("polarity") = polarity);
}

Rcpp::List fitColumns(const std::vector<velk::Fit>& fits) {
  const int n = static_cast<int>(fits.size());
  Rcpp::CharacterVector phase(n);
  Rcpp::IntegerVector step(n);
  Rcpp::NumericVector errors(n), votes(n), correct(n), apre(n);
  for (int k = 0; k < n; ++k) {
    const velk::Fit& f = fits[static_cast<std::size_t>(k)];
    phase[k] = velk::phaseName(f.phase);
    step[k] = f.step;
    errors[k] = static_cast<double>(f.errors);
    votes[k] = static_cast<double>(f.votes);
    correct[k] = real(f.correct);
    apre[k] = real(f.apre);
  }
  return Rcpp::List::create(Rcpp::Named("phase") = phase, Rcpp::Named("step") = step, Rcpp::Named("errors") = errors,
                            Rcpp::Named("votes") = votes, Rcpp::Named("correct") = correct, Rcpp::Named("apre") = apre);
}

Rcpp::List resultList(const velk::Result& r) {
  Rcpp::NumericVector eigenvalues(r.eigenvalues.size());
  for (std::size_t k = 0; k < r.eigenvalues.size(); ++k) eigenvalues[static_cast<R_xlen_t>(k)] = real(r.eigenvalues[k]);
  return Rcpp::List::create(
      Rcpp::Named("dimensions") = r.dimensions, Rcpp::Named("seed") = r.seed,
      Rcpp::Named("legislators") = legislatorColumns(r), Rcpp::Named("rollcalls") = rollCallColumns(r),
      Rcpp::Named("fit") = fitColumns({r.fit}), Rcpp::Named("phases") = fitColumns(r.phases),
      Rcpp::Named("eigenvalues") = eigenvalues,
      Rcpp::Named("polarity") = Rcpp::IntegerVector::create(r.polarityRow1 + 1, r.polarityRow2 + 1),
      Rcpp::Named("fitted") = velk::fitted(r));
}

// The vote matrix for the library: out of range stays out of range, so that
// the library names it. The R side keeps the names.
velk::Votes votesOf(const Rcpp::IntegerMatrix& codes) {
  const int n = codes.nrow(), m = codes.ncol();
  velk::Votes votes(n, m);
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) {
      // R's NA is a missing vote, as a blank cell is in every face.
      const int c = codes(i, j);
      votes(i, j) = c == NA_INTEGER ? velk::kMissingVote : static_cast<std::int8_t>(c >= 0 && c <= 9 ? c : -1);
    }
  votes.names.clear();
  return votes;
}

// The settings of a call: the library's defaults, then each named entry of
// `settings` by the library's one conversion (velk::setOption), checked
// by the library; the groups (one per legislator, or none) for the default
// orientation.
velk::Options optionsOf(const Rcpp::List& settings, const Rcpp::CharacterVector& groups) {
  velk::Options options;
  const Rcpp::CharacterVector names =
      settings.size() > 0 ? Rcpp::as<Rcpp::CharacterVector>(settings.names()) : Rcpp::CharacterVector();
  for (R_xlen_t k = 0; k < settings.size(); ++k) {
    const std::string name = Rcpp::as<std::string>(names[k]);
    if (Rcpp::is<Rcpp::CharacterVector>(settings[k])) {  // a setting by name, as arithmetic
      velk::setOption(options, name, Rcpp::as<std::string>(settings[k]));
      continue;
    }
    const double value = Rcpp::as<double>(settings[k]);
    velk::setOption(options, name, ISNAN(value) ? std::nan("") : value);
  }
  for (R_xlen_t i = 0; i < groups.size(); ++i)
    options.groups.push_back(Rcpp::CharacterVector::is_na(groups[i]) ? std::string()
                                                                     : Rcpp::as<std::string>(groups[i]));
  options.validate();
  return options;
}

// A library call that may throw before the run: its failure as a condition.
template <class Fn>
Rcpp::List guarded(Fn fn) {
  try {
    return fn();
  } catch (...) {
    return failureList(failureOf(std::current_exception()));
  }
}

// interruptibly: work() on a worker thread while R's thread waits and looks
// for a user interrupt between short waits.
//
//   work    in   the call into the library; touches nothing of R
//   cancel  in   the flag the library watches, set on an interrupt
//
// Returns the library's failure, or an empty condition when work() ended
// well. An interrupt is passed on to R once the worker has stopped.
Failure interruptibly(const std::function<void()>& work, std::atomic<bool>& cancel) {
  std::exception_ptr error;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        work();
      } catch (...) {
        error = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(mutex);
      done = true;
      finished.notify_one();
    });
  } catch (const std::system_error& e) {
    return {"velk_error", std::string("cannot start the run's thread: ") + e.what()};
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
  if (error) return failureOf(error);
  return {};
}

// A double the library leaves unset (NaN) is NA in R.
double real(double v) { return std::isnan(v) ? NA_REAL : v; }

Rcpp::List restartColumns(const velk::RestartSummary& s) {
  const int n = static_cast<int>(s.runs.size());
  Rcpp::IntegerVector number(n);
  Rcpp::NumericVector seed(n), errors(n), votes(n), correct(n), apre(n), meanDistance(n), maxDistance(n);
  Rcpp::LogicalVector kept(n);
  for (int k = 0; k < n; ++k) {
    const velk::RestartRow& r = s.runs[static_cast<std::size_t>(k)];
    number[k] = r.number;
    seed[k] = static_cast<double>(r.seed);
    errors[k] = static_cast<double>(r.fit.errors);
    votes[k] = static_cast<double>(r.fit.votes);
    correct[k] = real(r.fit.correct);
    apre[k] = real(r.fit.apre);
    meanDistance[k] = real(r.meanDistance);
    maxDistance[k] = real(r.maxDistance);
    kept[k] = r.number == s.kept;
  }
  return Rcpp::List::create(Rcpp::Named("restart") = number, Rcpp::Named("seed") = seed, Rcpp::Named("errors") = errors,
                            Rcpp::Named("votes") = votes, Rcpp::Named("correct") = correct, Rcpp::Named("apre") = apre,
                            Rcpp::Named("mean_distance") = meanDistance, Rcpp::Named("max_distance") = maxDistance,
                            Rcpp::Named("kept") = kept);
}

Rcpp::List replicateColumns(const velk::BootstrapSummary& s) {
  const int n = static_cast<int>(s.replicates.size());
  Rcpp::IntegerVector number(n), placed(n), shared(n);
  Rcpp::NumericVector seed(n), errors(n), votes(n), correct(n), apre(n), rms(n);
  Rcpp::LogicalVector reflected(n);
  for (int k = 0; k < n; ++k) {
    const velk::ReplicateRow& r = s.replicates[static_cast<std::size_t>(k)];
    number[k] = r.number;
    seed[k] = static_cast<double>(r.seed);
    errors[k] = static_cast<double>(r.fit.errors);
    votes[k] = static_cast<double>(r.fit.votes);
    correct[k] = real(r.fit.correct);
    apre[k] = real(r.fit.apre);
    placed[k] = r.placed;
    shared[k] = r.shared;
    reflected[k] = r.reflected;
    rms[k] = real(r.rmsDistance);
  }
  return Rcpp::List::create(Rcpp::Named("replicate") = number, Rcpp::Named("seed") = seed,
                            Rcpp::Named("errors") = errors, Rcpp::Named("votes") = votes,
                            Rcpp::Named("correct") = correct, Rcpp::Named("apre") = apre,
                            Rcpp::Named("placed") = placed, Rcpp::Named("shared") = shared,
                            Rcpp::Named("reflected") = reflected, Rcpp::Named("rms_distance") = rms);
}

// Per legislator of the input: replicates, then se, lo, hi of each
// dimension, in one dimension rank_lo and rank_hi (velk-export's names).
Rcpp::List intervalColumns(const velk::BootstrapSummary& s) {
  const int n = static_cast<int>(s.legislators.size()), d = s.dimensions;
  Rcpp::IntegerVector replicates(n);
  Rcpp::NumericMatrix se(n, d), lo(n, d), hi(n, d);
  Rcpp::NumericVector rankLo(n), rankHi(n);
  for (int i = 0; i < n; ++i) {
    const velk::LegislatorInterval& l = s.legislators[static_cast<std::size_t>(i)];
    replicates[i] = l.kept ? l.replicates : NA_INTEGER;
    for (int k = 0; k < d; ++k) {
      const std::size_t c = static_cast<std::size_t>(k);
      se(i, k) = l.kept && c < l.se.size() ? real(l.se[c]) : NA_REAL;
      lo(i, k) = l.kept && c < l.lo.size() ? real(l.lo[c]) : NA_REAL;
      hi(i, k) = l.kept && c < l.hi.size() ? real(l.hi[c]) : NA_REAL;
    }
    rankLo[i] = l.kept ? real(l.rankLo) : NA_REAL;
    rankHi[i] = l.kept ? real(l.rankHi) : NA_REAL;
  }
  return Rcpp::List::create(Rcpp::Named("replicates") = replicates, Rcpp::Named("se") = se, Rcpp::Named("lo") = lo,
                            Rcpp::Named("hi") = hi, Rcpp::Named("rank_lo") = rankLo, Rcpp::Named("rank_hi") = rankHi);
}

// Per roll call of the input: the spread of its cut's normal
// (rollcall_spread.csv's names).
Rcpp::List spreadColumns(const velk::BootstrapSummary& s) {
  const int m = static_cast<int>(s.rollCalls.size());
  Rcpp::IntegerVector replicates(m);
  Rcpp::NumericVector rms(m), angle95(m), angle(m), angleLo(m), angleHi(m);
  for (int j = 0; j < m; ++j) {
    const velk::RollCallSpread& c = s.rollCalls[static_cast<std::size_t>(j)];
    replicates[j] = c.kept ? c.replicates : NA_INTEGER;
    rms[j] = c.kept ? real(c.rmsAngle) : NA_REAL;
    angle95[j] = c.kept ? real(c.angle95) : NA_REAL;
    angle[j] = c.kept ? real(c.angle) : NA_REAL;
    angleLo[j] = c.kept ? real(c.angleLo) : NA_REAL;
    angleHi[j] = c.kept ? real(c.angleHi) : NA_REAL;
  }
  return Rcpp::List::create(Rcpp::Named("replicates") = replicates, Rcpp::Named("rms_angle") = rms,
                            Rcpp::Named("angle95") = angle95, Rcpp::Named("angle") = angle,
                            Rcpp::Named("angle_lo") = angleLo, Rcpp::Named("angle_hi") = angleHi);
}

}  // namespace

// velk_options: the settings a call would run with.
//
//   settings  in  a named list of numbers: dims, iterations, min_votes,
//                 lopsided_cutoff, sharpening_passes (those absent take the
//                 library's defaults), seed (NA: from the clock), polarity1,
//                 polarity2 (0-based rows, NA: the default); and of text:
//                 arithmetic ("literal" or "members")
//
// Returns list(dims, iterations, min_votes, lopsided_cutoff,
// sharpening_passes, arithmetic), or list(condition, message) when the
// library refuses a setting.
// [[Rcpp::export(.velk_options)]]
Rcpp::List velkOptions(Rcpp::List settings) {
  return guarded([&] {
    const velk::Options o = optionsOf(settings, Rcpp::CharacterVector());
    return Rcpp::List::create(Rcpp::Named("dims") = o.dimensions, Rcpp::Named("iterations") = o.iterations,
                              Rcpp::Named("min_votes") = o.minVotes,
                              Rcpp::Named("lopsided_cutoff") = static_cast<double>(o.lopsidedCutoff),
                              Rcpp::Named("sharpening_passes") = o.sharpeningPasses,
                              Rcpp::Named("arithmetic") = std::string(velk::arithmeticName(o.arithmetic)));
  });
}

// velk_vote_codes: the digit code of every cell of text by the library's one
// word table (velk::voteCode), -1 where it is no vote; NA stays NA.
// [[Rcpp::export(.velk_vote_codes)]]
Rcpp::IntegerVector velkVoteCodes(Rcpp::CharacterVector cells) {
  Rcpp::IntegerVector out(cells.size());
  for (R_xlen_t k = 0; k < cells.size(); ++k)
    out[k] = Rcpp::CharacterVector::is_na(cells[k]) ? NA_INTEGER : velk::voteCode(Rcpp::as<std::string>(cells[k]));
  return out;
}

// velk_vote_words: the word table, list(digit, words) with the words of a
// digit comma-separated.
// [[Rcpp::export(.velk_vote_words)]]
Rcpp::List velkVoteWords() {
  Rcpp::IntegerVector digit;
  Rcpp::CharacterVector words;
  for (const velk::VoteWord& w : velk::voteWords()) {
    digit.push_back(w.digit);
    words.push_back(w.words);
  }
  return Rcpp::List::create(Rcpp::Named("digit") = digit, Rcpp::Named("words") = words);
}

// velk_group_side: per group (party) label the side the library draws and
// orients it on: "D" (left), "R" (right) or "" (velk::groupSide).
// [[Rcpp::export(.velk_group_side)]]
Rcpp::CharacterVector velkGroupSide(Rcpp::CharacterVector groups) {
  Rcpp::CharacterVector out(groups.size());
  for (R_xlen_t k = 0; k < groups.size(); ++k) {
    const velk::GroupSide side = Rcpp::CharacterVector::is_na(groups[k])
                                     ? velk::GroupSide::kOther
                                     : velk::groupSide(Rcpp::as<std::string>(groups[k]));
    out[k] = side == velk::GroupSide::kLeft ? "D" : side == velk::GroupSide::kRight ? "R" : "";
  }
  return out;
}

// velk_kept: per legislator, whether screening keeps him with min_votes.
// [[Rcpp::export(.velk_kept)]]
Rcpp::LogicalVector velkKept(Rcpp::IntegerMatrix codes, int minVotes) {
  const std::vector<std::uint8_t> kept = velk::keptLegislators(votesOf(codes), minVotes);
  Rcpp::LogicalVector out(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) out[static_cast<R_xlen_t>(i)] = kept[i] != 0;
  return out;
}

// velk_find_legislator: the 1-based row a name (or a part of one) names, or
// list(condition, message).
// [[Rcpp::export(.velk_find_legislator)]]
Rcpp::List velkFindLegislator(Rcpp::CharacterVector names, std::string text) {
  return guarded([&] {
    std::vector<std::string> all;
    for (R_xlen_t i = 0; i < names.size(); ++i)
      all.push_back(Rcpp::CharacterVector::is_na(names[i]) ? std::string() : Rcpp::as<std::string>(names[i]));
    return Rcpp::List::create(Rcpp::Named("row") = velk::findLegislator(all, text, "a row number") + 1);
  });
}

// velk_scale: one scaling, interruptible.
//
//   codes     in  legislators x roll calls, the digit codes 0-9 (checked
//                 by the caller; anything else reaches the library's check)
//   settings  in  as for velk_options
//   groups    in  one group (party) label per legislator, or none
//   threads   in  0 for the OpenMP default, else the thread count
//
// Returns list(dimensions, seed, legislators, rollcalls, fit, phases,
// eigenvalues, polarity), polarity the 1-based rows that oriented the
// result, or list(condition, message) when the library refused or failed.
// An interrupt is passed on to R once the worker has stopped.
// [[Rcpp::export(.velk_scale)]]
Rcpp::List velkScale(Rcpp::IntegerMatrix codes, Rcpp::List settings, Rcpp::CharacterVector groups, int threads) {
  velk::Options options;
  try {
    options = optionsOf(settings, groups);
  } catch (...) {
    return failureList(failureOf(std::current_exception()));
  }
  velk::Votes votes = votesOf(codes);
  options.threads = threads;
  std::atomic<bool> cancel{false};
  options.cancel = &cancel;
  velk::Result result;
  const Failure failure = interruptibly([&] { result = velk::scale(std::move(votes), options); }, cancel);
  if (!failure.condition.empty()) return failureList(failure);
  return resultList(result);
}

// velk_scale_sparse: velk_scale of a long table, its entries as three
// vectors of one length (0-based rows and columns, codes; NA a missing
// vote), never laid out as a matrix here: the library checks every entry.
// [[Rcpp::export(.velk_scale_sparse)]]
Rcpp::List velkScaleSparse(int legislators, int rollCalls, Rcpp::IntegerVector rows, Rcpp::IntegerVector columns,
                           Rcpp::IntegerVector codes, Rcpp::List settings, Rcpp::CharacterVector groups, int threads) {
  velk::Options options;
  velk::SparseVotes votes;
  try {
    options = optionsOf(settings, groups);
    if (rows.size() != columns.size() || rows.size() != codes.size())
      throw velk::InputError("votes: expected as many rows and columns as codes");
    votes.legislators = legislators;
    votes.rollCalls = rollCalls;
    votes.votes.resize(static_cast<std::size_t>(codes.size()));
    for (R_xlen_t e = 0; e < codes.size(); ++e) {
      // Out of range stays out of range, so that the library names it.
      const int c = codes[e];
      votes.votes[static_cast<std::size_t>(e)] =
          velk::Vote{rows[e] == NA_INTEGER ? -1 : rows[e], columns[e] == NA_INTEGER ? -1 : columns[e],
                     c == NA_INTEGER ? velk::kMissingVote : static_cast<std::int8_t>(c >= 0 && c <= 9 ? c : -1)};
    }
  } catch (...) {
    return failureList(failureOf(std::current_exception()));
  }
  options.threads = threads;
  std::atomic<bool> cancel{false};
  options.cancel = &cancel;
  velk::Result result;
  const Failure failure = interruptibly([&] { result = velk::scale(votes, options); }, cancel);
  if (!failure.condition.empty()) return failureList(failure);
  return resultList(result);
}

// velk_long_columns: the 1-based column of each role of a long table's
// header (velk::longTableColumns; 0 for none), or list(condition, message).
// [[Rcpp::export(.velk_long_columns)]]
Rcpp::List velkLongColumns(Rcpp::CharacterVector header) {
  return guarded([&] {
    std::vector<std::string> cells;
    for (R_xlen_t k = 0; k < header.size(); ++k)
      cells.push_back(Rcpp::CharacterVector::is_na(header[k]) ? std::string() : Rcpp::as<std::string>(header[k]));
    const velk::LongTableColumns c = velk::longTableColumns(cells, "x");
    return Rcpp::List::create(Rcpp::Named("legislator") = c.legislator + 1, Rcpp::Named("rollcall") = c.rollCall + 1,
                              Rcpp::Named("vote") = c.vote + 1, Rcpp::Named("congress") = c.congress + 1,
                              Rcpp::Named("name") = c.name + 1);
  });
}

// velk_is_long_header: velk::isLongTableHeader.
// [[Rcpp::export(.velk_is_long_header)]]
bool velkIsLongHeader(Rcpp::CharacterVector header) {
  std::vector<std::string> cells;
  for (R_xlen_t k = 0; k < header.size(); ++k)
    cells.push_back(Rcpp::CharacterVector::is_na(header[k]) ? std::string() : Rcpp::as<std::string>(header[k]));
  return velk::isLongTableHeader(cells);
}

// velk_restarts: `count` restarts, the one with the fewest errors kept.
//
//   codes, settings, groups  in  as for velk_scale; the seed is the master seed
//   threads                  in  0 for the library's default, else the threads
//                                of the whole call
//   count                    in  restarts, 1 or more
//
// Returns list(result, masterSeed, restarts) with result as velk_scale's,
// or list(condition, message).
// [[Rcpp::export(.velk_restarts)]]
Rcpp::List velkRestarts(Rcpp::IntegerMatrix codes, Rcpp::List settings, Rcpp::CharacterVector groups, int threads,
                        int count) {
  velk::Options options;
  try {
    options = optionsOf(settings, groups);
  } catch (...) {
    return failureList(failureOf(std::current_exception()));
  }
  const velk::Votes votes = votesOf(codes);
  velk::RunsOptions pool;
  try {
    velk::shareThreads(threads, count, options, pool);
  } catch (...) {
    return failureList(failureOf(std::current_exception()));
  }
  std::atomic<bool> cancel{false};
  options.cancel = &cancel;
  velk::Restarts r;
  const Failure failure = interruptibly([&] { r = velk::restarts(votes, options, count, pool); }, cancel);
  if (!failure.condition.empty()) return failureList(failure);
  return Rcpp::List::create(Rcpp::Named("result") = resultList(r.result),
                            Rcpp::Named("masterSeed") = static_cast<double>(r.masterSeed),
                            Rcpp::Named("restarts") = restartColumns(r.summary));
}

// What a calibration found, for $calibration; NULL for the plain bootstrap.
SEXP calibrationList(const velk::BootstrapSummary& s) {
  if (s.method != velk::Method::kCalibrated) return R_NilValue;
  const velk::Calibration& c = s.calibration;
  const auto na = [](double v) { return std::isnan(v) ? NA_REAL : v; };
  Rcpp::NumericVector factors(c.factor.size()), plain(c.plainCoverage.size());
  for (std::size_t k = 0; k < c.factor.size(); ++k) factors[k] = na(c.factor[k]);
  for (std::size_t k = 0; k < c.plainCoverage.size(); ++k) plain[k] = na(c.plainCoverage[k]);
  return Rcpp::List::create(Rcpp::Named("chambers") = c.chambers, Rcpp::Named("factors") = factors,
                            Rcpp::Named("rank_factor") = na(c.rankFactor), Rcpp::Named("plain_coverage") = plain,
                            Rcpp::Named("plain_rank_coverage") = na(c.plainRankCoverage));
}

// velk_bootstrap: `replicates` bootstrap replicates over roll calls about
// the best of `restarts` full-data restarts, by `method`.
//
//   codes ... threads  in  as for velk_restarts
//   replicates         in  1 or more
//   restarts           in  1 or more
//   method             in  "calibrated" or "rollcalls"
//   chambers           in  calibrated: planted chambers, 1 or more
//   chamberReplicates  in  calibrated: replicates of each, 2 or more
//
// Returns list(result, masterSeed, restarts, replicates, intervals, spread,
// method, calibration) with per legislator and per roll call of the input
// their columns, or list(condition, message).
// [[Rcpp::export(.velk_bootstrap)]]
Rcpp::List velkBootstrap(Rcpp::IntegerMatrix codes, Rcpp::List settings, Rcpp::CharacterVector groups, int threads,
                         int replicates, int restarts, std::string method, int chambers, int chamberReplicates) {
  velk::Options options;
  velk::BootstrapOptions how;
  try {
    options = optionsOf(settings, groups);
    how.method = velk::methodNamed(method);
  } catch (...) {
    return failureList(failureOf(std::current_exception()));
  }
  how.replicates = replicates;
  how.restarts = restarts;
  how.chambers = chambers;
  how.chamberReplicates = chamberReplicates;
  const velk::Votes votes = votesOf(codes);
  velk::RunsOptions pool;
  try {
    // Counts out of range are the library's to refuse; the runs' sum must
    // not overflow.
    velk::shareThreads(threads,
                       how.valid() && replicates <= INT_MAX - restarts - how.calibrationRuns()
                           ? replicates + restarts + how.calibrationRuns()
                           : 1,
                       options, pool);
  } catch (...) {
    return failureList(failureOf(std::current_exception()));
  }
  std::atomic<bool> cancel{false};
  options.cancel = &cancel;
  velk::Bootstrap b;
  const Failure failure = interruptibly([&] { b = velk::bootstrap(votes, options, how, pool); }, cancel);
  if (!failure.condition.empty()) return failureList(failure);
  return Rcpp::List::create(
      Rcpp::Named("result") = resultList(b.result), Rcpp::Named("masterSeed") = static_cast<double>(b.masterSeed),
      Rcpp::Named("restarts") = restartColumns(b.restarts), Rcpp::Named("replicates") = replicateColumns(b.summary),
      Rcpp::Named("intervals") = intervalColumns(b.summary), Rcpp::Named("spread") = spreadColumns(b.summary),
      Rcpp::Named("method") = std::string(velk::methodName(b.summary.method)),
      Rcpp::Named("calibration") = calibrationList(b.summary));
}

// The library's release.
// The votes a fit predicts, by the library's rule, from the tables of a
// velk object: the codes 1 (yea), 6 (nay) and 0 (none) for every legislator
// (row) and roll call (column) of the input. polarity: 1 the yeas above the
// cut, -1 below, NA none; cut: the one-dimensional cut1D or the plane's cut.
// [[Rcpp::export(.velk_predicted)]]
Rcpp::IntegerMatrix velkPredicted(int dimensions, Rcpp::LogicalVector legislatorKept, Rcpp::NumericMatrix coordinates,
                                  Rcpp::LogicalVector rollCallKept, Rcpp::IntegerVector polarity,
                                  Rcpp::NumericVector cut, Rcpp::NumericMatrix normal) {
  const int n = legislatorKept.size(), m = rollCallKept.size(), d = dimensions;
  if (coordinates.nrow() != n || coordinates.ncol() != d || polarity.size() != m || cut.size() != m ||
      normal.nrow() != m || normal.ncol() != d)
    Rcpp::stop("the tables of the velk object do not fit together");
  velk::Result r;
  r.dimensions = d;
  r.legislators.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    velk::Legislator& l = r.legislators[static_cast<std::size_t>(i)];
    l.kept = legislatorKept[i] == TRUE;
    for (int k = 0; k < d && l.kept; ++k) {
      if (Rcpp::NumericMatrix::is_na(coordinates(i, k))) l.kept = false;
      l.coordinates.push_back(static_cast<float>(coordinates(i, k)));
    }
  }
  r.rollCalls.resize(static_cast<std::size_t>(m));
  for (int j = 0; j < m; ++j) {
    velk::RollCall& c = r.rollCalls[static_cast<std::size_t>(j)];
    c.kept = rollCallKept[j] == TRUE && polarity[j] != NA_INTEGER && !Rcpp::NumericVector::is_na(cut[j]);
    if (!c.kept) continue;
    velk::setYeaSide(c, polarity[j]);
    if (d == 1) {
      c.cut1D = static_cast<float>(cut[j]);
    } else {
      c.cutPoint = static_cast<float>(cut[j]);
      for (int k = 0; k < d; ++k) c.normal.push_back(static_cast<float>(normal(j, k)));
    }
  }
  const std::vector<std::int8_t> codes = velk::predictedVotes(r);
  Rcpp::IntegerMatrix out(n, m);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j)
      out(i, j) = codes[static_cast<std::size_t>(i) * static_cast<std::size_t>(m) + static_cast<std::size_t>(j)];
  return out;
}

// The single-precision values of a run's files as the decimals the files
// print (0.501, not 0.50099998712539673), in place.
void printedDecimals(Rcpp::NumericVector v) {
  for (R_xlen_t i = 0; i < v.size(); ++i) {
    if (ISNAN(v[i])) continue;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text - 1, static_cast<float>(v[i])).ptr;
    *end = '\0';
    v[i] = std::strtod(text, nullptr);
  }
}

Rcpp::CharacterVector textsOf(const std::vector<std::string>& v) {
  Rcpp::CharacterVector out(v.size());
  for (std::size_t k = 0; k < v.size(); ++k) out[static_cast<R_xlen_t>(k)] = Rcpp::String(v[k], CE_UTF8);
  return out;
}

// velk_read_run: a finished run's folder (velk::readRun).
//
//   path     in  the run's folder
//   members  in  members.csv to join; "" for the folder's own
//
// Returns resultList of its result (values at the files' decimals) with
// what only the folder knows: names, title, vote_file, run_date, settings
// (the library's names; polarity as kept rows, 1-based), fitted,
// iterations_run, mean_distance, member_columns and members (per record its
// cells), label_columns and rollcall_labels (per roll call), rollcall_names,
// warnings, and intervals (kept, replicates, se, lo, hi, rank_lo, rank_hi;
// empty without intervals.csv); or list(condition, message).
// [[Rcpp::export(.velk_read_run)]]
Rcpp::List velkReadRun(std::string path, std::string members) {
  velk::FinishedRun run;
  std::atomic<bool> cancel{false};
  const Failure failure =
      interruptibly([&] { run = velk::readRun(std::filesystem::path(path), std::filesystem::path(members)); }, cancel);
  if (!failure.condition.empty()) return failureList(failure);
  Rcpp::List out = resultList(run.result);
  const Rcpp::List legislators = out["legislators"], rollcalls = out["rollcalls"], fit = out["fit"];
  for (const char* c : {"coordinates", "correct", "distance", "rank"}) printedDecimals(legislators[c]);
  for (const char* c : {"pre", "cutPoint", "normal", "cutRank", "cut1D", "cut1DRank"}) printedDecimals(rollcalls[c]);
  for (const char* c : {"correct", "apre"}) printedDecimals(fit[c]);
  printedDecimals(out["eigenvalues"]);

  std::vector<std::string> names;
  for (const velk::Legislator& l : run.result.legislators) names.push_back(l.name);
  const auto keptRow = [&](const std::optional<int>& row) {
    if (!row) return 0;
    int k = 0;
    for (int i = 0; i <= *row; ++i) k += run.result.legislators[static_cast<std::size_t>(i)].kept;
    return k;
  };
  const velk::Options& o = run.options;
  out["names"] = textsOf(names);
  out["title"] = Rcpp::String(run.title, CE_UTF8);
  out["vote_file"] = Rcpp::String(run.voteFile, CE_UTF8);
  out["run_date"] = run.date;
  out["settings"] = Rcpp::List::create(
      Rcpp::Named("dims") = o.dimensions, Rcpp::Named("min_votes") = o.minVotes,
      Rcpp::Named("lopsided_cutoff") = static_cast<double>(o.lopsidedCutoff), Rcpp::Named("iterations") = o.iterations,
      Rcpp::Named("sharpening_passes") = o.sharpeningPasses,
      Rcpp::Named("arithmetic") = velk::arithmeticName(o.arithmetic),
      Rcpp::Named("polarity") =
          Rcpp::IntegerVector::create(keptRow(o.polarityLegislator1), keptRow(o.polarityLegislator2)));
  Rcpp::NumericVector cutoff = Rcpp::as<Rcpp::List>(out["settings"])["lopsided_cutoff"];
  printedDecimals(cutoff);
  out["fitted"] = run.fitted;
  out["iterations_run"] = run.outerIterations;
  out["mean_distance"] = real(run.meanDistance);
  out["member_columns"] = textsOf(run.memberColumns);
  Rcpp::List memberRows(run.members.size());
  for (std::size_t r = 0; r < run.members.size(); ++r) memberRows[static_cast<R_xlen_t>(r)] = textsOf(run.members[r]);
  out["members"] = memberRows;
  out["label_columns"] = textsOf(run.labelColumns);
  Rcpp::List labelRows(run.rollCallLabels.size());
  for (std::size_t j = 0; j < run.rollCallLabels.size(); ++j)
    labelRows[static_cast<R_xlen_t>(j)] = textsOf(run.rollCallLabels[j]);
  out["rollcall_labels"] = labelRows;
  out["rollcall_names"] = textsOf(run.rollCallNames);
  out["warnings"] = textsOf(run.warnings);

  const int n = static_cast<int>(run.intervals.size()), d = run.result.dimensions;
  Rcpp::LogicalVector kept(n);
  Rcpp::IntegerVector replicates(n);
  Rcpp::NumericMatrix se(n, d), lo(n, d), hi(n, d);
  Rcpp::NumericVector rankLo(n), rankHi(n);
  for (int i = 0; i < n; ++i) {
    const velk::RunInterval& v = run.intervals[static_cast<std::size_t>(i)];
    kept[i] = v.kept;
    replicates[i] = v.kept ? v.replicates : NA_INTEGER;
    rankLo[i] = v.kept ? real(v.rankLo) : NA_REAL;
    rankHi[i] = v.kept ? real(v.rankHi) : NA_REAL;
    for (int k = 0; k < d; ++k) {
      const auto c = static_cast<std::size_t>(k);
      se(i, k) = v.kept && c < v.se.size() ? real(v.se[c]) : NA_REAL;
      lo(i, k) = v.kept && c < v.lo.size() ? real(v.lo[c]) : NA_REAL;
      hi(i, k) = v.kept && c < v.hi.size() ? real(v.hi[c]) : NA_REAL;
    }
  }
  out["intervals"] = Rcpp::List::create(Rcpp::Named("kept") = kept, Rcpp::Named("replicates") = replicates,
                                        Rcpp::Named("se") = se, Rcpp::Named("lo") = lo, Rcpp::Named("hi") = hi,
                                        Rcpp::Named("rank_lo") = rankLo, Rcpp::Named("rank_hi") = rankHi);
  return out;
}

// velk_summary: the library's one-line summary of an object's columns.
//
//   dimensions, names, kept, rcKept  in  the object's legislators and roll calls
//   fit       in  c(errors, votes, correct, apre); NA: never fitted
//   seed      in  the seed of the run
//   polarity  in  the 1-based input row that oriented it, NA: none known
// [[Rcpp::export(.velk_summary)]]
std::string velkSummary(int dimensions, Rcpp::CharacterVector names, Rcpp::LogicalVector kept,
                        Rcpp::LogicalVector rcKept, Rcpp::NumericVector fit, double seed, int polarity) {
  velk::Result r;
  r.dimensions = dimensions;
  r.seed = ISNAN(seed) ? 0 : static_cast<std::int32_t>(seed);
  r.legislators.resize(static_cast<std::size_t>(kept.size()));
  for (R_xlen_t i = 0; i < kept.size(); ++i) {
    velk::Legislator& l = r.legislators[static_cast<std::size_t>(i)];
    l.kept = kept[i] == TRUE;
    if (i < names.size() && !Rcpp::CharacterVector::is_na(names[i])) l.name = Rcpp::as<std::string>(names[i]);
  }
  r.rollCalls.resize(static_cast<std::size_t>(rcKept.size()));
  for (R_xlen_t j = 0; j < rcKept.size(); ++j) r.rollCalls[static_cast<std::size_t>(j)].kept = rcKept[j] == TRUE;
  // The object gives a fit never made as NA; a result in more dimensions
  // was fitted when a roll-call phase ran.
  if (fit.size() == 4 && !Rcpp::NumericVector::is_na(fit[0])) {
    r.fit.errors = static_cast<long long>(fit[0]);
    r.fit.votes = static_cast<long long>(fit[1]);
    r.fit.correct = static_cast<float>(fit[2]);
    r.fit.apre = static_cast<float>(fit[3]);
    r.phases.push_back(velk::Fit{velk::Phase::kRollCalls});
  }
  if (polarity != NA_INTEGER) r.polarityRow1 = polarity - 1;
  return velk::summary(r);
}

// [[Rcpp::export(.velk_version)]]
std::string velkVersion() { return velk::version(); }

namespace {

// A finished result from the object's columns (R/place.R's result_list):
// the points, the planes and their polarity, the counts a turn carries.
velk::Result resultOfList(const Rcpp::List& x) {
  velk::Result r;
  r.dimensions = Rcpp::as<int>(x["dimensions"]);
  r.seed = static_cast<std::int32_t>(Rcpp::as<double>(x["seed"]));
  const Rcpp::CharacterVector names = x["names"];
  const Rcpp::LogicalVector kept = x["kept"];
  const Rcpp::NumericMatrix coordinates = x["coordinates"];
  const Rcpp::IntegerVector errors = x["errors"];
  const Rcpp::LogicalVector rcKept = x["rcKept"];
  const Rcpp::IntegerVector polarity = x["polarity"], yeas = x["yeas"], nays = x["nays"], rcErrors = x["rcErrors"];
  const Rcpp::NumericVector cut = x["cut"], pre = x["pre"];
  const Rcpp::NumericMatrix normals = x["normals"];
  const int n = kept.size(), m = rcKept.size(), d = r.dimensions;
  r.legislators.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    velk::Legislator& l = r.legislators[static_cast<std::size_t>(i)];
    l.name = Rcpp::as<std::string>(names[i]);
    l.kept = kept[i] == TRUE;
    l.errors = errors[i] == NA_INTEGER ? 0 : errors[i];
    if (!l.kept) continue;
    for (int k = 0; k < d; ++k) l.coordinates.push_back(static_cast<float>(coordinates(i, k)));
  }
  r.rollCalls.resize(static_cast<std::size_t>(m));
  for (int j = 0; j < m; ++j) {
    velk::RollCall& c = r.rollCalls[static_cast<std::size_t>(j)];
    c.kept = rcKept[j] == TRUE;
    if (!c.kept) continue;
    velk::setYeaSide(c, polarity[j] == NA_INTEGER ? 0 : polarity[j]);
    c.yeas = yeas[j] == NA_INTEGER ? 0 : yeas[j];
    c.nays = nays[j] == NA_INTEGER ? 0 : nays[j];
    c.errors = rcErrors[j] == NA_INTEGER ? 0 : rcErrors[j];
    c.pre = static_cast<float>(pre[j]);
    if (d >= 2) {
      c.cutPoint = static_cast<float>(cut[j]);
      for (int k = 0; k < d; ++k) c.normal.push_back(static_cast<float>(normals(j, k)));
    }
  }
  return r;
}

velk::Votes namedVotes(const Rcpp::IntegerMatrix& codes, const Rcpp::CharacterVector& names) {
  velk::Votes votes = votesOf(codes);
  for (R_xlen_t i = 0; i < names.size(); ++i) votes.names.push_back(Rcpp::as<std::string>(names[i]));
  return votes;
}

velk::PlaceOptions placeOptionsOf(double seed, int threads, std::atomic<bool>& cancel) {
  velk::PlaceOptions o;
  if (!ISNAN(seed)) o.seed = static_cast<std::int64_t>(seed);
  o.threads = threads;
  o.cancel = &cancel;
  return o;
}

Rcpp::NumericVector fitVector(const velk::Fit& f) {
  return Rcpp::NumericVector::create(Rcpp::Named("errors") = static_cast<double>(f.errors),
                                     Rcpp::Named("votes") = static_cast<double>(f.votes),
                                     Rcpp::Named("correct") = real(f.correct), Rcpp::Named("apre") = real(f.apre));
}

}  // namespace

// velk_scale_from: velk_scale started from a finished result's points (a
// warm start, velk::scale(votes, options, start)).
//
//   codes, settings, groups, threads  in  as for velk_scale; names the rows
//   start                             in  R/place.R's result_list of the object
// Returns as velk_scale.
// [[Rcpp::export(.velk_scale_from)]]
Rcpp::List velkScaleFrom(Rcpp::IntegerMatrix codes, Rcpp::CharacterVector names, Rcpp::List settings,
                         Rcpp::CharacterVector groups, int threads, Rcpp::List start) {
  velk::Options options;
  velk::Result from;
  try {
    options = optionsOf(settings, groups);
    from = resultOfList(start);
  } catch (...) {
    return failureList(failureOf(std::current_exception()));
  }
  velk::Votes votes = namedVotes(codes, names);
  options.threads = threads;
  std::atomic<bool> cancel{false};
  options.cancel = &cancel;
  velk::Result result;
  const Failure failure = interruptibly([&] { result = velk::scale(std::move(votes), options, from); }, cancel);
  if (!failure.condition.empty()) return failureList(failure);
  return resultList(result);
}

// velk_place_rollcalls: new roll calls against a result's fixed points.
//
//   result  in  R/place.R's result_list of the object
//   codes   in  the new votes, legislators by roll calls; names their rows
//   seed    in  NA: the result's
// Returns list(placed, yeas, ..., misclassified (1-based rows), notes, fit),
// or list(condition, message).
// [[Rcpp::export(.velk_place_rollcalls)]]
Rcpp::List velkPlaceRollCalls(Rcpp::List result, Rcpp::IntegerMatrix codes, Rcpp::CharacterVector names, double seed,
                              int threads) {
  const velk::Result r = resultOfList(result);
  const velk::Votes votes = namedVotes(codes, names);
  std::atomic<bool> cancel{false};
  const velk::PlaceOptions options = placeOptionsOf(seed, threads, cancel);
  velk::RollCallPlacement p;
  const Failure failure = interruptibly([&] { p = velk::placeRollCalls(r, votes, options); }, cancel);
  if (!failure.condition.empty()) return failureList(failure);
  const int m = static_cast<int>(p.rollCalls.size()), d = p.dimensions;
  Rcpp::LogicalVector placed(m);
  Rcpp::IntegerVector yeas(m), nays(m), errors(m), low(m), high(m), below(m), above(m), polarity(m);
  Rcpp::NumericVector pre(m), cut(m);
  Rcpp::NumericMatrix normal(m, d);
  Rcpp::List misclassified(m);
  for (int j = 0; j < m; ++j) {
    const velk::PlacedRollCall& c = p.rollCalls[static_cast<std::size_t>(j)];
    placed[j] = c.placed;
    yeas[j] = c.yeas;
    nays[j] = c.nays;
    errors[j] = c.placed ? c.errors : NA_INTEGER;
    low[j] = c.placed ? c.lowCode : NA_INTEGER;
    high[j] = c.placed ? c.highCode : NA_INTEGER;
    const int side = velk::yeaSide(c.lowCode, c.highCode);
    polarity[j] = c.placed && side != 0 ? side : NA_INTEGER;
    below[j] = c.placed ? c.below : NA_INTEGER;
    above[j] = c.placed ? c.above : NA_INTEGER;
    pre[j] = c.placed ? real(c.pre) : NA_REAL;
    cut[j] = c.placed ? real(c.cutPoint) : NA_REAL;
    for (int k = 0; k < d; ++k)
      normal(j, k) = c.placed ? static_cast<double>(c.normal[static_cast<std::size_t>(k)]) : NA_REAL;
    Rcpp::IntegerVector rows(c.misclassified.size());
    for (std::size_t q = 0; q < c.misclassified.size(); ++q) rows[static_cast<R_xlen_t>(q)] = c.misclassified[q] + 1;
    misclassified[j] = rows;
  }
  return Rcpp::List::create(Rcpp::Named("placed") = placed, Rcpp::Named("yeas") = yeas, Rcpp::Named("nays") = nays,
                            Rcpp::Named("errors") = errors, Rcpp::Named("pre") = pre, Rcpp::Named("lowCode") = low,
                            Rcpp::Named("highCode") = high, Rcpp::Named("polarity") = polarity,
                            Rcpp::Named("cut") = cut, Rcpp::Named("normal") = normal, Rcpp::Named("below") = below,
                            Rcpp::Named("above") = above, Rcpp::Named("misclassified") = misclassified,
                            Rcpp::Named("notes") = Rcpp::wrap(p.matching.notes), Rcpp::Named("fit") = fitVector(p.fit));
}

// velk_place_legislators: new legislators against a result's fixed planes;
// the arguments as for velk_place_rollcalls.
// [[Rcpp::export(.velk_place_legislators)]]
Rcpp::List velkPlaceLegislators(Rcpp::List result, Rcpp::IntegerMatrix codes, Rcpp::CharacterVector names, double seed,
                                int threads) {
  const velk::Result r = resultOfList(result);
  const velk::Votes votes = namedVotes(codes, names);
  std::atomic<bool> cancel{false};
  const velk::PlaceOptions options = placeOptionsOf(seed, threads, cancel);
  velk::LegislatorPlacement p;
  const Failure failure = interruptibly([&] { p = velk::placeLegislators(r, votes, options); }, cancel);
  if (!failure.condition.empty()) return failureList(failure);
  const int n = static_cast<int>(p.legislators.size()), d = p.dimensions;
  Rcpp::LogicalVector placed(n);
  Rcpp::IntegerVector errors(n), votesCast(n);
  Rcpp::NumericVector correct(n);
  Rcpp::NumericMatrix coordinates(n, d);
  for (int i = 0; i < n; ++i) {
    const velk::PlacedLegislator& l = p.legislators[static_cast<std::size_t>(i)];
    placed[i] = l.placed;
    errors[i] = l.placed ? l.errors : NA_INTEGER;
    votesCast[i] = l.votes;
    correct[i] = l.placed ? real(l.correct) : NA_REAL;
    for (int k = 0; k < d; ++k)
      coordinates(i, k) = l.placed ? static_cast<double>(l.coordinates[static_cast<std::size_t>(k)]) : NA_REAL;
  }
  return Rcpp::List::create(Rcpp::Named("placed") = placed, Rcpp::Named("errors") = errors,
                            Rcpp::Named("votes") = votesCast, Rcpp::Named("correct") = correct,
                            Rcpp::Named("coordinates") = coordinates, Rcpp::Named("fit") = fitVector(p.fit));
}

// velk_turn: a result turned onto named points (names, points: one row per
// name). Returns list(result (as velk_scale's), rotation, reflected,
// shared, correlation, rmsDistance), or list(condition, message).
// [[Rcpp::export(.velk_turn)]]
Rcpp::List velkTurn(Rcpp::List result, Rcpp::CharacterVector names, Rcpp::NumericMatrix points) {
  const velk::Result r = resultOfList(result);
  velk::Configuration reference;
  reference.dimensions = points.ncol();
  for (R_xlen_t i = 0; i < names.size(); ++i) reference.names.push_back(Rcpp::as<std::string>(names[i]));
  for (int i = 0; i < points.nrow(); ++i)
    for (int k = 0; k < points.ncol(); ++k) reference.points.push_back(static_cast<float>(points(i, k)));
  std::atomic<bool> unused{false};
  velk::Turned t;
  const Failure failure = interruptibly([&] { t = velk::turn(r, reference); }, unused);
  if (!failure.condition.empty()) return failureList(failure);
  const int d = t.rotation.dimensions;
  Rcpp::NumericMatrix rotation(d, d);
  for (int a = 0; a < d; ++a)
    for (int k = 0; k < d; ++k) rotation(a, k) = t.rotation.matrix[static_cast<std::size_t>(a * d + k)];
  return Rcpp::List::create(Rcpp::Named("result") = resultList(t.result), Rcpp::Named("rotation") = rotation,
                            Rcpp::Named("reflected") = t.rotation.reflected, Rcpp::Named("shared") = t.rotation.shared,
                            Rcpp::Named("correlation") = Rcpp::wrap(t.correlation),
                            Rcpp::Named("rmsDistance") = t.rmsDistance);
}
