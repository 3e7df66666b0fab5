/* SPDX-License-Identifier: MIT */
#ifndef DECODER_MATHS_H
#define DECODER_MATHS_H
/* The two maths functions the image decoder calls (for Radiance HDR files
   only), in the tool's own elementary functions, so that the tool does not
   load the shared maths library for every image of any format. C linkage:
   the decoder is C. */

#ifdef __cplusplus
extern "C" {
#endif

/* base^exponent for the non-negative bases the decoder passes, in double
   precision for a result the decoder rounds to float. NaN for a negative
   base. */
double decoderPower(double base, double exponent);

/* value · 2^exponent, exactly as ldexp. */
double decoderScale(double value, int exponent);

#ifdef __cplusplus
}
#endif

#endif
