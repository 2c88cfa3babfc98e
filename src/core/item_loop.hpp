// The one way a phase works through its items (roll calls or legislators) on
// many threads and still writes what a serial run would, byte for byte:
//
// - item i gets its own copy of the run's random stream, jumped ahead by
//   i x drawsPerItem draws, so an item draws the same numbers whichever thread
//   runs it and whenever;
// - item i writes its records into a buffer of its own, and the buffers are
//   replayed in item order after the loop;
// - an item writes only its own slots of the run state; totals are summed
//   afterwards in item order.
//
// The loop also is the phase's cancel point: RunState::cancel is read before
// every item. Its threads come from the calling thread's budget
// (numeric/threads.hpp), as many as the phase's size warrants: an item's
// work is taken as proportional to the votes of the line it fits.
#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/progress.hpp"
#include "core/run_data.hpp"
#include "numeric/random.hpp"
#include "numeric/threads.hpp"
#include "records/streams.hpp"

namespace velk::core {

// forEachItem
//
//   s             in/out  s.rng: the stream the items' copies are taken from;
//                         when every item ran it advances by nItems x
//                         drawsPerItem draws. s.progress advances once per
//                         item; s.cancel is read before each one
//   nItems        in      number of items, 0 .. nItems - 1
//   drawsPerItem  in      draws every item makes of its stream, exactly
//   makeWork      in      makeWork() returns one work object; called once per
//                         thread
//   item          in      item(i, rng, work, log) runs item i with its own
//                         stream copy and record buffer. It returns void, or
//                         bool: true when item i must end the loop (a fatal
//                         check, its record written to log)
//   out           out     the items' records, replayed in item order
//   afterItem     in      afterItem(i) is called in item order right after
//                         item i's records are replayed (the caller's totals
//                         and per-item records)
//
// Returns -1 when every item ran. Otherwise the lowest item that ended the
// loop: items above it need not have run, the records of items 0 up to it
// are replayed (afterItem is not called) and s.rng is left as it was.
// Throws RunCancelled after the loop when s.cancel is set: no item starts
// once it is, the items in flight finish, and nothing is replayed.
template <class MakeWork, class Item, class AfterItem>
int forEachItem(RunState& s, int nItems, std::uint64_t drawsPerItem, MakeWork makeWork, Item item,
                records::Streams& out, AfterItem afterItem) {
  std::vector<records::RecordBuffer> logs(static_cast<std::size_t>(nItems));
  const numeric::Random base = s.rng;
  // The lowest item that ended the loop; items above it need not run.
  std::atomic<int> firstStop{INT_MAX};

  // An item fits one roll call's plane to every legislator, or places one
  // legislator against every plane: some passes over its line's votes in
  // every dimension.
  constexpr double kPassesPerItem = 40.0;
  const double votesPerItem =
      nItems == 0 ? 0.0 : static_cast<double>(s.nLegislators) * static_cast<double>(s.nRollCalls) / nItems;
  const numeric::Work workPerItem = kPassesPerItem * std::max(1, s.nDims) * votesPerItem;
  const int threads = numeric::threadsFor(workPerItem * nItems);
  numeric::PerThread<decltype(makeWork())> works(threads);
  numeric::forChunks(nItems, numeric::chunkFor(nItems, workPerItem, threads), threads,
                     [&](std::int64_t begin, std::int64_t end, int thread) {
                       for (int i = static_cast<int>(begin); i < end; ++i) {
                         if (i > firstStop.load(std::memory_order_relaxed) || s.cancelRequested()) continue;
                         auto& work = works.get(thread, makeWork);
                         numeric::Random rng = base;
                         rng.jump(static_cast<std::uint64_t>(i) * drawsPerItem);
                         bool stop = false;
                         if constexpr (std::is_same_v<decltype(item(i, rng, work, logs[i])), bool>)
                           stop = item(i, rng, work, logs[i]);
                         else
                           item(i, rng, work, logs[i]);
                         if (s.progress) s.progress->advance();
#ifndef NDEBUG
                         // Every item draws exactly its count, or the items
                         // after it would draw other numbers on other
                         // thread counts.
                         if (!stop) {
                           numeric::Random expected = base;
                           expected.jump(static_cast<std::uint64_t>(i + 1) * drawsPerItem);
                           assert(rng.state() == expected.state());
                         }
#endif
                         if (stop) {
                           int seen = firstStop.load(std::memory_order_relaxed);
                           while (i < seen && !firstStop.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
                           }
                         }
                       }
                     });
  s.stopIfCancelled();

  const int stoppedAt = firstStop.load();
  if (stoppedAt != INT_MAX) {
    for (int i = 0; i <= stoppedAt; ++i) logs[i].replay(out);
    return stoppedAt;
  }
  s.rng.jump(static_cast<std::uint64_t>(nItems) * drawsPerItem);
  for (int i = 0; i < nItems; ++i) {
    logs[i].replay(out);
    afterItem(i);
  }
  return -1;
}

}  // namespace velk::core
