// Kernels built twice, for baseline x86-64 and for AVX2, and the test that
// picks the copy the processor can run.
//
// The baseline build runs its vector loops two doubles wide; the hot loops
// of the placements and the roll-call lines are arithmetic, not memory,
// bound, and run faster four wide. A kernel keeps its body in one function
// marked VELK_ALWAYS_INLINE, which a VELK_WIDE_VECTORS copy and a plain copy
// both call, and its entry point calls wideVectors() ? wide : plain
// (VELK_BOTH_WIDTHS writes the three).
//
// Both copies give the same results: without contraction (the build turns
// it off) each element's arithmetic is the same, and the only reordering the
// compiler may do is in the loops marked as vector reductions. So only
// kernels whose marked reductions are integer counts, minima and maxima whose
// zero sign nothing reads, or sums whose rounding numeric::roundedOrderedSum
// settles are built this way.
//
// Defining VELK_PLAIN_VECTORS builds the plain copy alone (the Debug build
// does, so that the tests run both).
//
// (GCC's target_clones would do the dispatch, but GCC 12 takes a call to
// such a function from its own file for one that cannot throw, and an
// exception through it ends the program.)
#pragma once

#include <utility>

namespace velk::numeric {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VELK_PLAIN_VECTORS)
#define VELK_WIDE_VECTORS __attribute__((target("avx2")))
#define VELK_ALWAYS_INLINE [[gnu::always_inline]] inline
// True when the processor runs AVX2 (the runtime reads it once at start).
inline bool wideVectors() { return __builtin_cpu_supports("avx2"); }
#else
#define VELK_WIDE_VECTORS
#define VELK_ALWAYS_INLINE inline
inline bool wideVectors() { return false; }
#endif

}  // namespace velk::numeric

// VELK_BOTH_WIDTHS(name): from a kernel body nameBody, defines name(args),
// which runs nameBody's AVX2 copy where the processor has AVX2 and its plain
// copy elsewhere. VELK_BOTH_WIDTHS_D does the same for a body templated on
// the number of dimensions, name<D>(args).
#define VELK_BOTH_WIDTHS(name)                                                        \
  template <class... Args>                                                            \
  VELK_WIDE_VECTORS auto name##Wide(Args&&... args) {                                 \
    return name##Body(std::forward<Args>(args)...);                                   \
  }                                                                                   \
  template <class... Args>                                                            \
  auto name##Plain(Args&&... args) {                                                  \
    return name##Body(std::forward<Args>(args)...);                                   \
  }                                                                                   \
  template <class... Args>                                                            \
  auto name(Args&&... args) {                                                         \
    return ::velk::numeric::wideVectors() ? name##Wide(std::forward<Args>(args)...)   \
                                          : name##Plain(std::forward<Args>(args)...); \
  }
#define VELK_BOTH_WIDTHS_D(name)                                                         \
  template <int D, class... Args>                                                        \
  VELK_WIDE_VECTORS auto name##Wide(Args&&... args) {                                    \
    return name##Body<D>(std::forward<Args>(args)...);                                   \
  }                                                                                      \
  template <int D, class... Args>                                                        \
  auto name##Plain(Args&&... args) {                                                     \
    return name##Body<D>(std::forward<Args>(args)...);                                   \
  }                                                                                      \
  template <int D, class... Args>                                                        \
  auto name(Args&&... args) {                                                            \
    return ::velk::numeric::wideVectors() ? name##Wide<D>(std::forward<Args>(args)...)   \
                                          : name##Plain<D>(std::forward<Args>(args)...); \
  }
