// Included first by every source file of the engine and the nearest-neighbour
// library: no floating-point contraction (a * b + c fused into one FMA
// instruction, which rounds once instead of twice) in anything defined after
// it, inline code of Boost.Math and the standard library included. On targets
// with FMA the compilers fuse by default (GCC even across statements), so
// without this the R build, whose flags R chooses, and the CMake build could
// round differently, and results would depend on the machine. A pragma and not
// -ffp-contract=off, because compiler flags in src/Makevars are not portable.
#ifndef ORVANE_FP_CONTRACT_H
#define ORVANE_FP_CONTRACT_H

#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#endif
