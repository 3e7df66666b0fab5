// SPDX-License-Identifier: MIT
#pragma once
/// Whether the extractor takes its SSE2 paths: wherever the compiler targets SSE2 (every
/// x86-64 build), unless the build asks for the portable paths that processors without
/// SSE2 take (CMake option QELO_PORTABLE_PATHS, preset `portable`). Both give the same
/// bytes; scripts/check-portable-paths.sh compares them over the shared images.

#if defined(__SSE2__) && !defined(QELO_PORTABLE_PATHS)
#define QELO_SSE2 1
#include <emmintrin.h>
#else
#define QELO_SSE2 0
#endif
