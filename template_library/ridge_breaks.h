// SPDX-License-Identifier: MIT
#pragma once
#include "image_planes.h"
#include "orientation_field.h"
#include "ridge_enhancement.h"

namespace qelo {

/// Cuts the thinned ridges where they cross the ridge flow on a short, faint
/// stretch of the band-pass response: the along-ridge smoothing carries a ridge that
/// ends in the print a few pixels on into the valley, where it meets the next
/// ridge and joins the two. A stretch is faint when its response is a small
/// share of the mean response along the skeleton about it. Nothing is cut
/// near the edge of `interior` (blocks well inside the finger), where the
/// field and the response are least sure.
void breakWeakRidges(BinaryImage& skeleton, const RidgeResponse& response,
                     const OrientationField& field, const Grid<uint8_t>& interior);

}  // namespace qelo
