// SPDX-License-Identifier: MIT
#pragma once
#include "image_planes.h"

namespace qelo {

/// Local ridge direction per block as a doubled-angle unit vector (image
/// coordinates, y downwards), and how clearly the ridges there run one way.
struct OrientationField {
  Grid<float> cos2;       ///< cos of twice the ridge direction, smoothed
  Grid<float> sin2;       ///< sin of twice the ridge direction, smoothed
  Grid<float> coherence;  ///< 0 (no direction) to 1 (perfectly parallel ridges)
};

/// Estimates the ridge directions from the gradients of the normalised image,
/// blurred once by a 3 x 3 binomial so that pores do not turn them: block sums
/// of the gradient tensor, coherence over 3 x 3 blocks of the image as it is,
/// and the direction smoothed over 5 x 5 blocks, or 7 x 7 where the coherence
/// is low.
OrientationField estimateOrientation(const PaddedImage& normalized);

/// The coherence over 3 x 3 blocks of the normalised image blurred twice by
/// the 3 x 3 binomial, for the blocks marked in `wanted` and 0 for the others:
/// pores, specks and pixel noise, which hide faint ridges from the coherence
/// of the image as it is, drop out of it. Only the pixels those blocks need
/// are blurred.
Grid<float> blurredCoherence(const PaddedImage& normalized, const Grid<uint8_t>& wanted);

/// Ridge direction in radians in [0, π) (image coordinates: atan2 of dy, dx
/// with y downwards) at pixel (x, y), interpolated between block centres.
double ridgeDirectionAt(const OrientationField& field, double x, double y);

/// Whether the chord from pixel (x0, y0) to (x1, y1) runs along the ridge
/// direction at its middle: the cosine of the angle between them at least
/// `cosine`. A chord of no length runs no way.
bool runsAlongRidges(const OrientationField& field, int x0, int y0, int x1, int y1, double cosine);

/// Where a pixel coordinate lies between the centres of the blocks along one
/// axis: the block before, the block after (the same one at the edges) and
/// the share of the latter.
struct BlockBlend {
  int first;
  int second;
  double share;
};

/// The blend of `coordinate` along an axis of `blocks` blocks.
BlockBlend blockBlend(double coordinate, int blocks);

/// The ridge direction at pixel (x, y) rounded to the nearest of `bins`
/// directions k π / bins, k in [0, bins): always the bin that rounding
/// ridgeDirectionAt gives, mostly without its arc tangent.
int ridgeDirectionBin(const OrientationField& field, double x, double y, int bins);

/// The same for the pixel whose blends along x and y are given, for callers
/// that ask for many pixels of a few rows and columns.
int ridgeDirectionBin(const OrientationField& field, const BlockBlend& alongX,
                      const BlockBlend& alongY, int bins);

/// ridgeDirectionBin for the `count` pixels of a row whose blends along x are
/// `alongX`, where `wanted` is set: into `out`, which is left as it is
/// elsewhere. Pixels are taken two at a time, without branches on their
/// directions, which change from pixel to pixel.
void ridgeDirectionBins(const OrientationField& field, const BlockBlend* alongX,
                        const uint8_t* wanted, std::size_t count, const BlockBlend& alongY,
                        int bins, uint8_t* out);

}  // namespace qelo
