#pragma once
// Marks a routine whose loops the compiler vectorises to be built twice on
// x86-64 with GCC or Clang: for the processors of the last ten years (AVX2,
// eight floats a vector) and for every other one, the copy picked when the
// program starts. Elsewhere the routine is built once, as it is.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WEBPAGES_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define WEBPAGES_VECTOR_CLONES
#endif
