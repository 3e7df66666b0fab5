// SPDX-License-Identifier: MIT
#pragma once
#include "image_planes.h"

namespace qelo {

/// Sets to ridge every enclosed patch of valley pixels (4-connected, not
/// touching the image edge) of at most `maximumArea` pixels: sweat pores and
/// specks inside a ridge, which thinning would turn into small loops that pass
/// for pairs of bifurcations.
void fillSmallHoles(BinaryImage& ridges, int maximumArea);

}  // namespace qelo
