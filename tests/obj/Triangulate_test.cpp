#include "obj/Triangulate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <numbers>
#include <random>
#include <set>

namespace meshferry {
namespace {

using TPolygon = std::vector<std::array<float, 3>>;

// A polygon drawn in the plane, set into space by a rotation and a shift,
// so that the cutting must find the plane itself.
TPolygon InSpace(const std::vector<std::array<double, 2>>& Flat, double Tilt, double Turn) {
  TPolygon Corners;
  for (const auto& P : Flat) {
    const double X = P[0], Y = P[1] * std::cos(Tilt), Z = P[1] * std::sin(Tilt);
    Corners.push_back({float(X * std::cos(Turn) - Z * std::sin(Turn) + 3), float(Y - 7),
                       float(X * std::sin(Turn) + Z * std::cos(Turn) + 1)});
  }
  return Corners;
}

std::vector<std::uint32_t> Cut(const TPolygon& Corners) {
  std::vector<std::uint32_t> Triangles;
  EXPECT_TRUE(Triangulate(Corners, Triangles));
  return Triangles;
}

std::vector<std::uint32_t> Fan(std::uint32_t Count) {
  std::vector<std::uint32_t> Triangles;
  for (std::uint32_t I = 1; I + 1 < Count; ++I) Triangles.insert(Triangles.end(), {0, I, I + 1});
  return Triangles;
}

std::array<double, 3> Minus(const std::array<float, 3>& A, const std::array<float, 3>& B) {
  return {double(A[0]) - B[0], double(A[1]) - B[1], double(A[2]) - B[2]};
}

std::array<double, 3> Cross(const std::array<double, 3>& A, const std::array<double, 3>& B) {
  return {A[1] * B[2] - A[2] * B[1], A[2] * B[0] - A[0] * B[2], A[0] * B[1] - A[1] * B[0]};
}

double Dot(const std::array<double, 3>& A, const std::array<double, 3>& B) {
  return A[0] * B[0] + A[1] * B[1] + A[2] * B[2];
}

// A cut of a simple plane polygon is right when it has Count - 2
// triangles, none turned against the polygon (beyond what the rounding of
// the corners to floats bends), whose areas add up to the polygon's: then
// they cover it without overlapping.
void ExpectCover(const TPolygon& Corners, const std::vector<std::uint32_t>& Triangles) {
  ASSERT_EQ(Triangles.size(), 3 * (Corners.size() - 2));
  std::array<double, 3> Normal{};  // twice the vector area
  for (std::size_t I = 1; I + 1 < Corners.size(); ++I) {
    const auto Part = Cross(Minus(Corners[I], Corners[0]), Minus(Corners[I + 1], Corners[0]));
    for (int K = 0; K < 3; ++K) Normal[K] += Part[K];
  }
  const double Polygon = std::sqrt(Dot(Normal, Normal));
  double Sum = 0;
  for (std::size_t T = 0; T < Triangles.size(); T += 3) {
    const auto& A = Corners[Triangles[T]];
    const double Area = Dot(Cross(Minus(Corners[Triangles[T + 1]], A), Minus(Corners[Triangles[T + 2]], A)), Normal) / Polygon;
    EXPECT_GT(Area, -1e-6 * Polygon) << "triangle " << T / 3 << " turns against the polygon";
    Sum += Area;
  }
  EXPECT_NEAR(Sum, Polygon, 1e-5 * Polygon);
}

std::vector<std::array<double, 2>> Reversed(std::vector<std::array<double, 2>> Flat) {
  std::reverse(Flat.begin(), Flat.end());
  return Flat;
}

TEST(Triangulate, AConvexPolygonInAnyPlaneIsTheFanFromItsFirstCorner) {
  std::vector<std::array<double, 2>> Hexagon;
  for (int I = 0; I < 6; ++I) Hexagon.push_back({std::cos(I * std::numbers::pi / 3), std::sin(I * std::numbers::pi / 3)});
  // A square with a corner on a straight edge, a straight run, a triangle.
  const std::vector<std::array<double, 2>> Straight = {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}};
  for (const auto& Flat : {Hexagon, Reversed(Hexagon), Straight}) {
    for (double Tilt : {0.0, 0.7, std::numbers::pi / 2, 2.5})
      EXPECT_EQ(Cut(InSpace(Flat, Tilt, 0.3)), Fan(std::uint32_t(Flat.size())));
  }
  EXPECT_EQ(Cut({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), Fan(3));
}

TEST(Triangulate, ConcavePolygonsAreCoveredByTrianglesOfTheirWinding) {
  struct TCase {
    const char* Name;
    std::vector<std::array<double, 2>> Flat;
  };
  const TCase Cases[] = {
      // A dart whose notch is at corner 1: the fan's first diagonal, 0-2,
      // runs outside it.
      {"dart", {{0, 0}, {1, 0.3}, {2, 0}, {1, 2}}},
      {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}},
      {"comb", {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}},
      {"notch on a straight edge", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {1, 1}, {0, 2}}},
      {"spiral", {{0, 0}, {6, 0}, {6, 6}, {1, 6}, {1, 2}, {4, 2}, {4, 4}, {3, 4}, {3, 3}, {2, 3}, {2, 5}, {5, 5}, {5, 1},
                  {0, 1}}},
  };
  for (const TCase& Case : Cases)
    for (const auto& Flat : {Case.Flat, Reversed(Case.Flat)})
      for (double Tilt : {0.0, 1.1, std::numbers::pi / 2}) {
        SCOPED_TRACE(std::string(Case.Name) + " tilt " + std::to_string(Tilt) + (Flat == Case.Flat ? "" : " reversed"));
        const TPolygon Corners = InSpace(Flat, Tilt, 0.9);
        ExpectCover(Corners, Cut(Corners));
      }
}

TEST(Triangulate, RandomStarShapedPolygonsAreCovered) {
  std::mt19937 Random(3);
  for (int Trial = 0; Trial < 300; ++Trial) {
    // Each corner in its own sector around the middle: the polygon is
    // simple, and concave where radii differ.
    const int Count = 4 + int(Random() % 60);
    std::vector<std::array<double, 2>> Flat;
    for (int I = 0; I < Count; ++I) {
      const double Angle = 2 * std::numbers::pi * (I + 0.9 * std::uniform_real_distribution<double>(0, 1)(Random)) / Count;
      const double Radius = std::uniform_real_distribution<double>(0.2, 1)(Random);
      Flat.push_back({Radius * std::cos(Angle), Radius * std::sin(Angle)});
    }
    SCOPED_TRACE(Trial);
    const TPolygon Corners = InSpace(Flat, 0.4 * Trial, 0.1 * Trial);
    ExpectCover(Corners, Cut(Corners));
  }
}

TEST(Triangulate, DegeneratePolygonsStillGiveOneTriangleACornerLessTwo) {
  const TPolygon Cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},                        // a line
      {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},             // a point
      {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}},                        // a bow tie
      {{0, 0, 0}, {2, 0, 0}, {1, 0.2f, 0}, {2, 2, 0}, {1, 0.2f, 0}, {0, 2, 0}},  // a corner twice
  };
  for (const TPolygon& Corners : Cases) {
    const std::vector<std::uint32_t> Triangles = Cut(Corners);
    ASSERT_EQ(Triangles.size(), 3 * (Corners.size() - 2));
    const std::set<std::uint32_t> Used(Triangles.begin(), Triangles.end());
    EXPECT_EQ(Used.size(), Corners.size());
  }
}

TEST(Triangulate, OnlyLargeConcavePolygonsAreRefused) {
  const auto Star = [](std::size_t Count, double Inner) {
    std::vector<std::array<double, 2>> Flat;
    for (std::size_t I = 0; I < Count; ++I) {
      const double Radius = I % 2 ? Inner : 1, Angle = 2 * std::numbers::pi * double(I) / double(Count);
      Flat.push_back({Radius * std::cos(Angle), Radius * std::sin(Angle)});
    }
    return Flat;
  };
  std::vector<std::uint32_t> Triangles;
  EXPECT_FALSE(Triangulate(InSpace(Star(kMostConcaveCorners + 2, 0.5), 0, 0), Triangles));
  EXPECT_TRUE(Triangles.empty());
  const TPolygon Largest = InSpace(Star(kMostConcaveCorners, 0.5), 0, 0);
  ExpectCover(Largest, Cut(Largest));
  EXPECT_EQ(Cut(InSpace(Star(3000, 1), 0, 0)), Fan(3000));
}

// The steps a polygon's clipping takes are all it is given: the same
// triangles with exactly as many, none with one fewer.
TEST(Triangulate, ClippingWithinItsStepsGivesTheSameTrianglesAndStopsWhenTheyRunOut) {
  const TPolygon Polygons[] = {
      InSpace({{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, 1.1, 0.9),
      InSpace({{0, 0}, {1, 0.3}, {2, 0}, {1, 2}}, 0, 0),
  };
  for (const TPolygon& Corners : Polygons) {
    SCOPED_TRACE(Corners.size());
    const std::vector<std::uint32_t> Unbounded = Cut(Corners);
    std::int64_t Plenty = std::int64_t{1} << 40;
    std::vector<std::uint32_t> Triangles;
    ASSERT_EQ(Triangulate(Corners, Triangles, Plenty), TTriangulation::Cut);
    const std::int64_t Taken = (std::int64_t{1} << 40) - Plenty;
    ASSERT_GT(Taken, 0);
    std::int64_t Exactly = Taken;
    Triangles = {7, 7, 7};
    EXPECT_EQ(Triangulate(Corners, Triangles, Exactly), TTriangulation::Cut);
    EXPECT_EQ(Exactly, 0);
    EXPECT_EQ(std::vector<std::uint32_t>(Triangles.begin() + 3, Triangles.end()), Unbounded);
    std::int64_t TooFew = Taken - 1;
    Triangles = {7, 7, 7};
    EXPECT_EQ(Triangulate(Corners, Triangles, TooFew), TTriangulation::OutOfSteps);
    EXPECT_EQ(Triangles, (std::vector<std::uint32_t>{7, 7, 7}));
  }
  // A convex polygon is a fan, which takes no steps.
  std::int64_t None = 0;
  std::vector<std::uint32_t> Triangles;
  EXPECT_EQ(Triangulate(InSpace({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0, 0), Triangles, None), TTriangulation::Cut);
  EXPECT_EQ(Triangles, Fan(4));
}

}  // namespace
}  // namespace meshferry
