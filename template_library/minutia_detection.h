// SPDX-License-Identifier: MIT
#pragma once
#include <vector>

#include "image_planes.h"
#include "minutia.h"
#include "orientation_field.h"
#include "segmentation.h"

namespace qelo {

/// Finds ridge endings and bifurcations on a thinned ridge map by crossing
/// number, gives each its direction (the mean of the one traced along the
/// skeleton and the orientation field's) and a quality from the local coherence
/// and contrast, and drops the usual false ones: near the edge of the finger
/// area, spurs, specks, bridges between ridges, breaks in a ridge and crowded
/// pairs. The
/// skeleton is taken by value because pruning edits it: a caller that needs it
/// no more moves it in.
std::vector<Minutia> detectMinutiae(BinaryImage skeleton, const OrientationField& field,
                                    const Segmentation& segmentation);

}  // namespace qelo
