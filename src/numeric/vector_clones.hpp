// VELK_VECTOR_CLONES: a kernel compiled twice, for the baseline x86-64 and
// for AVX2, the program loader choosing the copy the processor can run.
//
// The baseline build runs its vector loops two doubles wide; the hot loops
// of the placements and the roll-call lines are arithmetic, not memory,
// bound, and run faster four wide. The copies give the same results: without
// contraction (the build turns it off) each element's arithmetic is the
// same, and the only reordering the compiler may do is in the loops marked
// as vector reductions. So the mark goes only on kernels whose marked
// reductions are integer counts, minima and maxima whose zero sign nothing
// reads, or sums whose rounding numeric::roundedOrderedSum settles.
#pragma once

#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define VELK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VELK_VECTOR_CLONES
#endif
