#pragma once
// Cutting a polygon face into triangles, in the polygon's own winding.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace meshferry {

// Concave faces of more corners than this are refused: clipping ears takes
// time that grows with the square of the corners and more, and no editor
// makes such faces. Convex ones of any size are cut as a fan.
inline constexpr std::size_t kMostConcaveCorners = 1024;

// Appends the triangles of the polygon whose corners are Corners, in order,
// to Triangles: three corner numbers (0 .. Corners.size() - 1) a triangle,
// Corners.size() - 2 triangles. A polygon that is convex in its best-fit
// plane (every turn the same way as seen along its Newell normal, or
// straight within the rounding of floats), or flat to nothing, becomes the
// fan from its first corner:
// (0, 1, 2), (0, 2, 3), ... Any other is cut by clipping ears in that
// plane; if no ear is left (a polygon that crosses itself), the corner at
// hand is clipped. False, with nothing appended, for a polygon that is not
// convex and has more than kMostConcaveCorners corners.
bool Triangulate(std::span<const std::array<float, 3>> Corners, std::vector<std::uint32_t>& Triangles);

// Clipping ears takes time that grows with the square of a polygon's corners
// and more; a file of many concave faces of a thousand corners would keep a
// conversion busy for hours. The work of a mesh's faces is paid for in
// steps: a look at a corner, and each corner it is checked against. A mesh
// is given kTriangulationBaseSteps (enough for hundreds of the largest
// concave polygons that editors make, a fraction of a second) and
// kTriangulationStepsPerCorner for each corner of its faces, so that the
// time stays in proportion to the file.
inline constexpr std::int64_t kTriangulationBaseSteps = std::int64_t{1} << 26;
inline constexpr std::int64_t kTriangulationStepsPerCorner = 64;

enum class TTriangulation { Cut, TooManyConcaveCorners, OutOfSteps };

// As above, with the steps the clipping may take from StepsLeft (a fan
// takes none); OutOfSteps, with nothing appended, when they run out. The
// triangles of a polygon cut within its steps are the same as above.
TTriangulation Triangulate(std::span<const std::array<float, 3>> Corners, std::vector<std::uint32_t>& Triangles,
                           std::int64_t& StepsLeft);

}  // namespace meshferry
