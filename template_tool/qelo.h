// SPDX-License-Identifier: MIT
#pragma once
/// Declarations of the QELO template library that qelo-cli links. Every
/// function returns 0 on success and any other value on failure. Our own
/// template library and the test double include this same header, which C
/// and C++ programs alike can include.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Sets the library up; must come before every other call.
int PS_InitQELO(void);

/// Turns one grey image (rows top first, width bytes a row) into a template.
/// With a null `templateBuffer` it only writes the template's length to
/// `templateSize`; called again with a buffer of that length it fills it.
int PS_Enroll(const unsigned char* pixels, int32_t width, int32_t height,
              unsigned char* templateBuffer, uint32_t* templateSize);

/// Starts an enrollment of `imageCount` images of the finger at
/// `fingerPosition` (0 to 10) and writes its opaque handle.
int PS_EnrollInit(void** enrollmentHandle, uint32_t fingerPosition, int32_t imageCount);

/// Takes one more image into the enrollment.
int PS_EnrollUpdate(void* enrollmentHandle, const unsigned char* pixels, int32_t width,
                    int32_t height);

/// Writes the number of images taken in so far.
int PS_EnrollGetCount(void* enrollmentHandle, uint32_t* count);

/// Builds the enrollment's template by the same two-call protocol as PS_Enroll.
int PS_EnrollFinal(void* enrollmentHandle, unsigned char* templateBuffer, uint32_t* templateSize);

/// Releases the library.
int PS_UninitQELO(void);

#ifdef __cplusplus
}  // extern "C"
#endif
