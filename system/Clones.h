// KELVANE_CLONES marks a hot loop that GCC compiles twice, for AVX2 and for
// the baseline x86-64 processor, the loader picking the one the machine
// runs. No multiply-add is fused (the avx2 target has no FMA; GCC would
// contract otherwise) and sums keep their order, so both clones give the
// same results. Other compilers and processors get one plain version.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define KELVANE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KELVANE_CLONES
#endif
