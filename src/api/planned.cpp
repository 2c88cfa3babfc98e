// runPlanned (see velk/uncertainty.hpp): the runs of a plan spread over
// tasks, on the pool that restarts() and bootstrap() use.
#include <velk/uncertainty.hpp>

#include "api/runs.hpp"

namespace velk {

std::vector<Replicate> runPlanned(const Votes& votes, const Options& options, const std::vector<PlannedRun>& runs,
                                  const RunsOptions& pool, const std::function<void(const Replicate&)>& done) {
  std::vector<api::Job> jobs;
  jobs.reserve(runs.size());
  for (const PlannedRun& r : runs) {
    api::Job job;
    job.kind = r.kind;
    job.number = r.number;
    job.seed = r.seed;
    job.columns = r.columns;
    job.votes = r.votes;
    jobs.push_back(std::move(job));
  }
  return api::runJobs(votes, options, jobs, pool, nullptr, done);
}

}  // namespace velk
