#include "obj/Triangulate.h"

#include <cmath>
#include <limits>

namespace meshferry {

namespace {

struct TPoint {
  double X = 0, Y = 0;
};

struct TVector {
  double X = 0, Y = 0, Z = 0;
};

TVector Cross(const TVector& A, const TVector& B) {
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}

double Dot(const TVector& A, const TVector& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }

TVector Scaled(const TVector& A, double Factor) { return {A.X * Factor, A.Y * Factor, A.Z * Factor}; }

TVector Difference(const std::array<float, 3>& A, const std::array<float, 3>& B) {
  return {double(A[0]) - B[0], double(A[1]) - B[1], double(A[2]) - B[2]};
}

// The normal of the plane that fits the corners best (Newell's): the sum of
// the areas the edges sweep in the three coordinate planes. Zero for a
// polygon that encloses no area.
TVector NewellNormal(std::span<const std::array<float, 3>> Corners) {
  TVector Normal;
  for (std::size_t I = 0; I < Corners.size(); ++I) {
    const auto& A = Corners[I];
    const auto& B = Corners[(I + 1) % Corners.size()];
    Normal.X += (double(A[1]) - B[1]) * (double(A[2]) + B[2]);
    Normal.Y += (double(A[2]) - B[2]) * (double(A[0]) + B[0]);
    Normal.Z += (double(A[0]) - B[0]) * (double(A[1]) + B[1]);
  }
  return Normal;
}

// The corners in two axes of the plane through the first corner across
// Normal; seen along Normal, the polygon turns counter-clockwise.
std::vector<TPoint> InPlane(std::span<const std::array<float, 3>> Corners, const TVector& Normal) {
  const TVector N = Scaled(Normal, 1 / std::sqrt(Dot(Normal, Normal)));
  // The coordinate axis farthest from the normal gives the first axis.
  const double AX = std::fabs(N.X), AY = std::fabs(N.Y), AZ = std::fabs(N.Z);
  const TVector Away = AX <= AY && AX <= AZ ? TVector{1, 0, 0} : AY <= AZ ? TVector{0, 1, 0} : TVector{0, 0, 1};
  TVector U = Cross(N, Away);
  U = Scaled(U, 1 / std::sqrt(Dot(U, U)));
  const TVector V = Cross(N, U);
  std::vector<TPoint> Points;
  Points.reserve(Corners.size());
  for (const auto& Corner : Corners) {
    const TVector D = Difference(Corner, Corners[0]);
    Points.push_back({Dot(D, U), Dot(D, V)});
  }
  return Points;
}

// Twice the signed area of the triangle A B C: positive when it turns
// counter-clockwise.
double Turn(const TPoint& A, const TPoint& B, const TPoint& C) {
  return (B.X - A.X) * (C.Y - A.Y) - (B.Y - A.Y) * (C.X - A.X);
}

// The sine of the angle the path A B C turns by at B, with Orientation's
// sign; 0 where two of them meet.
double Bend(const TPoint& A, const TPoint& B, const TPoint& C, double Orientation) {
  const double In = std::sqrt((B.X - A.X) * (B.X - A.X) + (B.Y - A.Y) * (B.Y - A.Y));
  const double Out = std::sqrt((C.X - B.X) * (C.X - B.X) + (C.Y - B.Y) * (C.Y - B.Y));
  if (!(In > 0 && Out > 0)) return 0;
  return Turn(A, B, C) / In / Out * Orientation;
}

// Bends smaller than this are straight: the corners come from floats, whose
// rounding in the plane's axes bends a straight run by about 1e-7.
constexpr double kStraight = 1e-6;

void AppendFan(std::size_t Count, std::vector<std::uint32_t>& Triangles) {
  for (std::uint32_t I = 1; I + 1 < Count; ++I) Triangles.insert(Triangles.end(), {0, I, I + 1});
}

// Whether every corner turns the way of the Newell normal, or bends less
// than kStraight the other way; true too for a polygon that encloses no
// area. Worked in space, with no projection: most polygons are quads that
// pass.
bool IsConvex(std::span<const std::array<float, 3>> Corners) {
  const TVector Normal = NewellNormal(Corners);
  const double Length = std::sqrt(Dot(Normal, Normal));
  if (!(Length > 0)) return true;
  const TVector Unit = Scaled(Normal, 1 / Length);
  const std::size_t Count = Corners.size();
  TVector In = Difference(Corners[0], Corners[Count - 1]);
  for (std::size_t I = 0; I < Count; ++I) {
    const TVector Out = Difference(Corners[(I + 1) % Count], Corners[I]);
    const double Turn = Dot(Cross(In, Out), Unit);
    // Turn is the sine of the bend times both lengths.
    if (Turn < 0 && Turn * Turn > kStraight * kStraight * Dot(In, In) * Dot(Out, Out)) return false;
    In = Out;
  }
  return true;
}

// Ear clipping over a ring of the corners still there, each look at a
// corner paid for from the steps given; when they run out, the clipping
// stops.
class TEarClipper {
 public:
  TEarClipper(std::vector<TPoint> Points, double Orientation, std::int64_t& StepsLeft)
      : Points_(std::move(Points)),
        Orientation_(Orientation),
        StepsLeft_(StepsLeft),
        Next_(Points_.size()),
        Previous_(Points_.size()) {
    for (std::size_t I = 0; I < Points_.size(); ++I) {
      Next_[I] = static_cast<std::uint32_t>((I + 1) % Points_.size());
      Previous_[I] = static_cast<std::uint32_t>((I + Points_.size() - 1) % Points_.size());
    }
    // Only corners that do not turn the polygon's way can lie inside an ear
    // of a simple polygon, and clipping ears never makes a convex corner
    // of one turn the other way: these are the corners to look at.
    for (std::uint32_t I = 0; I < Points_.size(); ++I)
      if (!IsConvex(I)) Blocking_.push_back(I);
    Alive_.assign(Points_.size(), true);
  }

  // False, with Triangles as they were, when the steps run out.
  bool Clip(std::vector<std::uint32_t>& Triangles) {
    const std::size_t Kept = Triangles.size();
    std::size_t Remaining = Points_.size();
    std::uint32_t Corner = 0;
    std::size_t Tried = 0;
    while (Remaining > 3) {
      // A look at a corner is a step, and so is each corner a convex one is
      // checked against (IsEar); the search for the most convex corner
      // looks at them all.
      const bool Ear = Spend(1 + (Tried >= Remaining ? static_cast<std::int64_t>(Remaining) : 0)) &&
                       (Tried >= Remaining || IsEar(Corner));
      if (StepsLeft_ < 0) {
        StepsLeft_ = 0;
        Triangles.resize(Kept);
        return false;
      }
      if (Tried >= Remaining) Corner = MostConvex(Corner);
      if (Ear) {
        const std::uint32_t Before = Previous_[Corner], After = Next_[Corner];
        Triangles.insert(Triangles.end(), {Before, Corner, After});
        Next_[Before] = After;
        Previous_[After] = Before;
        Alive_[Corner] = false;
        --Remaining;
        // The corners beside the clipped one changed; look at them again.
        Corner = Before;
        Tried = 0;
        continue;
      }
      Corner = Next_[Corner];
      ++Tried;
    }
    Triangles.insert(Triangles.end(), {Previous_[Corner], Corner, Next_[Corner]});
    return true;
  }

 private:
  // Takes Steps; false, and the steps below zero, when there are not as
  // many left.
  bool Spend(std::int64_t Steps) {
    if (Steps > StepsLeft_) {
      StepsLeft_ = -1;
      return false;
    }
    StepsLeft_ -= Steps;
    return true;
  }

  double BendAt(std::uint32_t I) const {
    return Bend(Points_[Previous_[I]], Points_[I], Points_[Next_[I]], Orientation_);
  }

  bool IsConvex(std::uint32_t I) const { return BendAt(I) > kStraight; }

  // With no ear left (a polygon that crosses itself, or one that rounding
  // bent), the corner of the ring that turns most the polygon's way.
  std::uint32_t MostConvex(std::uint32_t From) const {
    std::uint32_t Best = From;
    for (std::uint32_t I = Next_[From]; I != From; I = Next_[I])
      if (BendAt(I) > BendAt(Best)) Best = I;
    return Best;
  }

  bool Inside(const TPoint& P, const TPoint& A, const TPoint& B, const TPoint& C) const {
    return Turn(A, B, P) * Orientation_ >= 0 && Turn(B, C, P) * Orientation_ >= 0 &&
           Turn(C, A, P) * Orientation_ >= 0;
  }

  static bool Same(const TPoint& A, const TPoint& B) { return A.X == B.X && A.Y == B.Y; }

  bool IsEar(std::uint32_t I) {
    if (!IsConvex(I) || !Spend(static_cast<std::int64_t>(Blocking_.size()))) return false;
    const TPoint &A = Points_[Previous_[I]], &B = Points_[I], &C = Points_[Next_[I]];
    for (std::uint32_t J : Blocking_) {
      if (!Alive_[J] || J == I || J == Previous_[I] || J == Next_[I]) continue;
      const TPoint& P = Points_[J];
      // A corner repeated at a corner of the ear touches it, no more.
      if (Same(P, A) || Same(P, B) || Same(P, C)) continue;
      if (Inside(P, A, B, C)) return false;
    }
    return true;
  }

  std::vector<TPoint> Points_;
  double Orientation_;
  std::int64_t& StepsLeft_;
  std::vector<std::uint32_t> Next_, Previous_;
  std::vector<std::uint32_t> Blocking_;
  std::vector<bool> Alive_;
};

}  // namespace

bool Triangulate(std::span<const std::array<float, 3>> Corners, std::vector<std::uint32_t>& Triangles) {
  std::int64_t Unbounded = std::numeric_limits<std::int64_t>::max();
  return Triangulate(Corners, Triangles, Unbounded) == TTriangulation::Cut;
}

TTriangulation Triangulate(std::span<const std::array<float, 3>> Corners, std::vector<std::uint32_t>& Triangles,
                           std::int64_t& StepsLeft) {
  const std::size_t Count = Corners.size();
  if (Count <= 3 || IsConvex(Corners)) {
    AppendFan(Count, Triangles);
    return TTriangulation::Cut;
  }
  if (Count > kMostConcaveCorners) return TTriangulation::TooManyConcaveCorners;
  std::vector<TPoint> Points = InPlane(Corners, NewellNormal(Corners));
  double Area = 0;
  for (std::size_t I = 0; I < Count; ++I) {
    const TPoint &A = Points[I], &B = Points[(I + 1) % Count];
    Area += A.X * B.Y - B.X * A.Y;
  }
  return TEarClipper(std::move(Points), Area < 0 ? -1 : 1, StepsLeft).Clip(Triangles) ? TTriangulation::Cut
                                                                                      : TTriangulation::OutOfSteps;
}

}  // namespace meshferry
