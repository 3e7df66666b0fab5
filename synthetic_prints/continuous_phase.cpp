// SPDX-License-Identifier: MIT
#include "synthetic_prints/continuous_phase.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

#include "synthetic_prints/angles.h"

namespace synth {

namespace {

constexpr double kTraceStep = 1.0;
// A fold line passing this close to another singular point ends there (pixels).
constexpr double kJoinDistance = 10.0;
// Below this weight an edge barely constrains the phase; used where neighbouring normals
// disagree in sign, which happens only right beside a singular point.
constexpr double kWeakWeight = 0.05;
// Keeps the normal equations positive definite when no node is fixed.
constexpr double kRegularisation = 1e-9;

// Directions (radians) in which flow lines leave a singular point whose flow, without the
// point itself, has angle `base` there: a core turns the flow by half a turn around it, so
// one line leaves it; a delta, turning the other way, has three.
std::vector<double> radialDirections(SingularKind kind, double base) {
  if (kind == SingularKind::Core) return {2.0 * base};
  std::vector<double> directions;
  for (int branch = 0; branch < 3; ++branch) directions.push_back(2.0 / 3.0 * (base - branch * kPi));
  return directions;
}

bool inside(const SampledGrid& grid, double x, double y) {
  return x >= grid.originX && y >= grid.originY &&
         x <= grid.nodeX(grid.columns - 1) && y <= grid.nodeY(grid.rows - 1);
}

// Extends `line` straight to `target`, one point per step.
void appendStraight(std::vector<Point>& line, const SingularPoint& target) {
  const Point from = line.back();
  const double distance = std::hypot(target.x - from.x, target.y - from.y);
  for (double along = kTraceStep; along < distance; along += kTraceStep) {
    const double fraction = along / distance;
    line.push_back({from.x + fraction * (target.x - from.x), from.y + fraction * (target.y - from.y)});
  }
  line.push_back({target.x, target.y});
}

}  // namespace

ContinuousPhase::ContinuousPhase(const OrientationField& field, const SampledOrientation& flow,
                                 const SampledGrid& period, SampledGrid grid)
    : phase_(std::move(grid)) {
  onFold_.assign(phase_.values.size(), 0);
  traceFoldLines(field);
  fillNormalSigns(flow, period);
  setEdgeTargets();
  // The normals are only needed to set the edges up.
  std::vector<double>().swap(normalX_);
  std::vector<double>().swap(normalY_);
}

void ContinuousPhase::traceFoldLines(const OrientationField& field) {
  const auto& points = field.singularPoints();
  std::vector<bool> joined(points.size(), false);
  double centreX = 0.0, centreY = 0.0;
  int coreCount = 0;
  for (const SingularPoint& point : points) {
    if (point.kind != SingularKind::Core) continue;
    centreX += point.x;
    centreY += point.y;
    ++coreCount;
  }
  if (coreCount > 0) {
    centreX /= coreCount;
    centreY /= coreCount;
  }
  for (std::size_t index = 0; index < points.size(); ++index) {
    const SingularPoint& start = points[index];
    if (joined[index] || !inside(phase_, start.x, start.y)) continue;
    joined[index] = true;
    // A delta's line is taken along the branch leading away from the cores, so that it
    // does not run into the pattern's centre.
    double chosen = 0.0, bestScore = -1e9;
    for (double direction :
         radialDirections(start.kind, field.angleWithout(index, start.x, start.y))) {
      const double score = coreCount == 0 || start.kind == SingularKind::Core
                               ? 0.0
                               : std::cos(direction) * (start.x - centreX) +
                                     std::sin(direction) * (start.y - centreY);
      if (score > bestScore) {
        bestScore = score;
        chosen = direction;
      }
    }
    std::vector<Point> line{{start.x, start.y}};
    const std::size_t partner = field.partnerOf(index);
    if (partner < points.size()) {
      // A whorl's cores are joined by the straight flow line between them.
      appendStraight(line, points[partner]);
      joined[partner] = true;
    } else {
      traceFrom(field, chosen, line, joined);
    }
    std::vector<int> nodes;
    for (const Point& point : line) {
      const int column = static_cast<int>(std::lround((point.x - phase_.originX) / phase_.spacing));
      const int row = static_cast<int>(std::lround((point.y - phase_.originY) / phase_.spacing));
      const int node = phase_.index(column, row);
      if (!nodes.empty() && nodes.back() == node) continue;
      nodes.push_back(node);
      onFold_[node] = 1;
    }
    foldLines_.push_back(std::move(line));
    foldNodes_.push_back(std::move(nodes));
  }
}

void ContinuousPhase::traceFrom(const OrientationField& field, double direction,
                                std::vector<Point>& line, std::vector<bool>& joined) const {
  const auto& points = field.singularPoints();
  double x = line.back().x, y = line.back().y;
  double stepX = std::cos(direction), stepY = std::sin(direction);
  const int maxSteps = 4 * (phase_.columns + phase_.rows) * static_cast<int>(phase_.spacing);
  for (int step = 0; step < maxSteps; ++step) {
    x += kTraceStep * stepX;
    y += kTraceStep * stepY;
    if (!inside(phase_, x, y)) return;
    line.push_back({x, y});
    // Flow lines are unsigned: keep heading the way we came.
    const double angle = field.angleAt(x, y);
    double nextX = std::cos(angle), nextY = std::sin(angle);
    if (nextX * stepX + nextY * stepY < 0) {
      nextX = -nextX;
      nextY = -nextY;
    }
    stepX = nextX;
    stepY = nextY;
    for (std::size_t other = 0; other < points.size(); ++other) {
      if (joined[other] || std::hypot(points[other].x - x, points[other].y - y) > kJoinDistance)
        continue;
      // Two singular points joined by one line: going round both changes nothing. The
      // last stretch is straight, as flow lines passing close by never quite arrive.
      appendStraight(line, points[other]);
      joined[other] = true;
      return;
    }
  }
}

void ContinuousPhase::fillNormalSigns(const SampledOrientation& flow, const SampledGrid& period) {
  const std::size_t count = phase_.values.size();
  normalX_.assign(count, 0.0);
  normalY_.assign(count, 0.0);
  for (int row = 0; row < phase_.rows; ++row) {
    for (int column = 0; column < phase_.columns; ++column) {
      const double x = phase_.nodeX(column), y = phase_.nodeY(row);
      const double angle = flow.angleAt(x, y);
      const double wavenumber = 2.0 * kPi / period.at(x, y);
      const int node = phase_.index(column, row);
      normalX_[node] = -std::sin(angle) * wavenumber;
      normalY_[node] = std::cos(angle) * wavenumber;
    }
  }
  // Breadth-first from any unvisited node, flipping each normal to agree with the node it
  // was reached from; fold nodes are barriers, so the sign changes only across them.
  std::vector<char> visited(count, 0);
  std::deque<int> queue;
  for (std::size_t seed = 0; seed < count; ++seed) {
    if (visited[seed] || onFold_[seed]) continue;
    visited[seed] = 1;
    queue.push_back(static_cast<int>(seed));
    while (!queue.empty()) {
      const int node = queue.front();
      queue.pop_front();
      const int column = node % phase_.columns, row = node / phase_.columns;
      const int neighbours[4][2] = {{column + 1, row}, {column - 1, row}, {column, row + 1},
                                    {column, row - 1}};
      for (const auto& neighbour : neighbours) {
        if (neighbour[0] < 0 || neighbour[1] < 0 || neighbour[0] >= phase_.columns ||
            neighbour[1] >= phase_.rows)
          continue;
        const int next = phase_.index(neighbour[0], neighbour[1]);
        if (visited[next] || onFold_[next]) continue;
        visited[next] = 1;
        if (normalX_[next] * normalX_[node] + normalY_[next] * normalY_[node] < 0) {
          normalX_[next] = -normalX_[next];
          normalY_[next] = -normalY_[next];
        }
        queue.push_back(next);
      }
    }
  }
}

void ContinuousPhase::setEdgeTargets() {
  const std::size_t count = phase_.values.size();
  const int columns = phase_.columns;
  margin_ = static_cast<std::size_t>(columns) + 1;
  std::vector<double> targetX(count, 0.0), targetY(count, 0.0);
  eastWeight_.assign(count + 2 * margin_, 0.0);
  southWeight_.assign(count + 2 * margin_, 0.0);
  double* east = eastWeight_.data() + margin_;
  double* south = southWeight_.data() + margin_;
  const double spacing = phase_.spacing;
  auto edge = [&](int from, int to, bool horizontal, double& target, double& weight) {
    // Components of the two normals along the edge.
    const double fromAlong = (horizontal ? normalX_[from] : normalY_[from]) * spacing;
    const double toAlong = (horizontal ? normalX_[to] : normalY_[to]) * spacing;
    weight = 1.0;
    if (onFold_[from] && onFold_[to]) {
      target = 0.0;  // a fold line runs along the ridges
    } else if (onFold_[from]) {
      target = toAlong;
    } else if (onFold_[to]) {
      target = fromAlong;
    } else if (normalX_[from] * normalX_[to] + normalY_[from] * normalY_[to] < 0) {
      target = 0.0;
      weight = kWeakWeight;
    } else {
      target = 0.5 * (fromAlong + toAlong);
    }
  };
  for (int row = 0; row < phase_.rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const int node = phase_.index(column, row);
      if (column + 1 < columns) edge(node, node + 1, true, targetX[node], east[node]);
      if (row + 1 < phase_.rows) edge(node, node + columns, false, targetY[node], south[node]);
    }
  }
  // Normal equations of sum(weight * (phase[to] - phase[from] - target)^2): their diagonal
  // and right side. A node's west and north edges are the east and south edges of its
  // neighbours; those of the first column and row read the zero weight of an edge leaving
  // the grid, or of the margin.
  const auto nodes = static_cast<std::ptrdiff_t>(count);
  const std::ptrdiff_t rowStep = columns;
  diagonal_.resize(count);
  rightSide_.resize(count);
  for (std::ptrdiff_t node = 0; node < nodes; ++node) {
    const double west = east[node - 1], north = south[node - rowStep];
    diagonal_[node] = kRegularisation + east[node] + west + south[node] + north;
    double sum = -east[node] * targetX[node] - south[node] * targetY[node];
    if (node % rowStep != 0) sum += west * targetX[node - 1];
    if (node >= rowStep) sum += north * targetY[node - rowStep];
    rightSide_[node] = sum;
  }
}

void ContinuousPhase::initialize(const SampledGrid& other) {
  for (int row = 0; row < phase_.rows; ++row) {
    for (int column = 0; column < phase_.columns; ++column)
      phase_.values[phase_.index(column, row)] = other.at(phase_.nodeX(column), phase_.nodeY(row));
  }
}

void ContinuousPhase::solve(const std::vector<std::vector<double>>& fixedValues,
                            int maxIterations) {
  const std::size_t count = phase_.values.size();
  // Work vectors carry the same zero margin as the edge weights, so that the neighbours of
  // every node can be read without tests.
  const std::size_t margin = margin_;
  const std::size_t padded = count + 2 * margin;
  std::vector<char> free(count, 1);
  std::vector<double> value(padded, 0.0);
  std::copy(phase_.values.begin(), phase_.values.end(), value.begin() + static_cast<std::ptrdiff_t>(margin));
  for (std::size_t line = 0; line < fixedValues.size(); ++line) {
    for (std::size_t index = 0; index < fixedValues[line].size(); ++index) {
      const int node = foldNodes_[line][index];
      free[node] = 0;
      value[margin + node] = fixedValues[line][index];
    }
  }
  const double* east = eastWeight_.data() + margin;
  const double* south = southWeight_.data() + margin;
  const double* diagonal = diagonal_.data();
  const auto nodes = static_cast<std::ptrdiff_t>(count);
  const std::ptrdiff_t rowStep = phase_.columns;
  // Solved for the free nodes by conjugate gradients.
  auto multiply = [&](const std::vector<double>& input, std::vector<double>& output) {
    const double* in = input.data() + margin;
    for (std::ptrdiff_t node = 0; node < nodes; ++node) {
      output[node] = free[node] ? diagonal[node] * in[node] - east[node] * in[node + 1] -
                                      east[node - 1] * in[node - 1] -
                                      south[node] * in[node + rowStep] -
                                      south[node - rowStep] * in[node - rowStep]
                                : 0.0;
    }
  };
  std::vector<double> product(count), residual(count), direction(padded, 0.0);
  // The fixed nodes' values enter through the product with the current solution.
  multiply(value, product);
  double residualNorm = 0.0, rightNorm = 0.0;
  for (std::size_t node = 0; node < count; ++node) {
    const double rightSide = free[node] ? rightSide_[node] : 0.0;
    residual[node] = free[node] ? rightSide - product[node] : 0.0;
    direction[margin + node] = residual[node];
    residualNorm += residual[node] * residual[node];
    rightNorm += rightSide * rightSide;
  }
  const double tolerance = 1e-10 * rightNorm;
  for (int iteration = 0; iteration < maxIterations && residualNorm > tolerance; ++iteration) {
    multiply(direction, product);
    double curvature = 0.0;
    for (std::size_t node = 0; node < count; ++node)
      curvature += direction[margin + node] * product[node];
    if (curvature <= 0.0) break;
    const double step = residualNorm / curvature;
    double nextNorm = 0.0;
    for (std::size_t node = 0; node < count; ++node) {
      value[margin + node] += step * direction[margin + node];
      residual[node] -= step * product[node];
      nextNorm += residual[node] * residual[node];
    }
    const double ratio = nextNorm / residualNorm;
    for (std::size_t node = 0; node < count; ++node)
      direction[margin + node] = residual[node] + ratio * direction[margin + node];
    residualNorm = nextNorm;
  }
  std::copy(value.begin() + static_cast<std::ptrdiff_t>(margin),
            value.begin() + static_cast<std::ptrdiff_t>(margin + count), phase_.values.begin());
}

}  // namespace synth
