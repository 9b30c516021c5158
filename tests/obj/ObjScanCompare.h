/*
 * Parses one text in both scan modes, compares the two documents part by part through gtest
 * checks, and hands the fast one back so that a test can go on to look at its contents.
 */
#pragma once
// The fast scan of OBJ text against the word-by-word reference: the same
// document, or the same failure.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "obj/ObjDocument.h"
#include "obj/ObjError.h"

namespace meshferry::testing {

// Returns a bool instead of raising checks of its own, so the caller's failure message names the
// object's index but not the part that differs.
inline bool SameObjects(const TObjObject& A, const TObjObject& B) {
  const auto Same = [](const TObjRange& X, const TObjRange& Y) { return X.Begin == Y.Begin && X.End == Y.End; };
  return A.Name == B.Name && A.Line == B.Line && Same(A.Positions, B.Positions) && Same(A.Textures, B.Textures) &&
         Same(A.Faces, B.Faces);
}

inline void ExpectSameDocument(const TObjDocument& A, const TObjDocument& B) {
  // Bit for bit, so that -0 and 0 differ.
  const auto SameBits = [](const auto& X, const auto& Y) {
    // An empty vector's data() may be null, which memcmp must not be given even for zero bytes.
    // Comparing bytes also lets a NaN match the same NaN, which == would not.
    return X.size() == Y.size() && (X.empty() || std::memcmp(X.data(), Y.data(), X.size() * sizeof(X[0])) == 0);
  };
  EXPECT_TRUE(SameBits(A.Positions, B.Positions));
  EXPECT_EQ(A.PositionLines, B.PositionLines);
  EXPECT_TRUE(SameBits(A.Textures, B.Textures));
  EXPECT_EQ(A.NormalCount, B.NormalCount);
  // Equal sizes must be asserted, because the loop indexes both lists by A's size. A failed ASSERT
  // leaves this function alone: ReadBothWays still returns the fast document.
  ASSERT_EQ(A.Corners.size(), B.Corners.size());
  for (std::size_t I = 0; I < A.Corners.size(); ++I) {
    EXPECT_EQ(A.Corners[I].Position, B.Corners[I].Position) << I;
    EXPECT_EQ(A.Corners[I].Texture, B.Corners[I].Texture) << I;
  }
  ASSERT_EQ(A.Faces.size(), B.Faces.size());
  for (std::size_t I = 0; I < A.Faces.size(); ++I) {
    EXPECT_EQ(A.Faces[I].FirstCorner, B.Faces[I].FirstCorner);
    EXPECT_EQ(A.Faces[I].CornerCount, B.Faces[I].CornerCount);
    EXPECT_EQ(A.Faces[I].Line, B.Faces[I].Line);
  }
  ASSERT_EQ(A.Objects.size(), B.Objects.size());
  for (std::size_t I = 0; I < A.Objects.size(); ++I) EXPECT_TRUE(SameObjects(A.Objects[I], B.Objects[I])) << I;
  EXPECT_EQ(A.ObjectsByName, B.ObjectsByName);
  ASSERT_EQ(A.PassedOver.size(), B.PassedOver.size());
  for (std::size_t I = 0; I < A.PassedOver.size(); ++I) {
    EXPECT_EQ(A.PassedOver[I].Statement, B.PassedOver[I].Statement);
    EXPECT_EQ(A.PassedOver[I].FirstLine, B.PassedOver[I].FirstLine);
    EXPECT_EQ(A.PassedOver[I].Count, B.PassedOver[I].Count);
  }
}

// Reads Text both ways; the fast document.
inline TObjDocument ReadBothWays(const std::string& Text) {
  TObjDocument Fast = ReadObjText(Text, TObjScan::Fast);
  ExpectSameDocument(Fast, ReadObjText(Text, TObjScan::WordByWord));
  return Fast;
}

}  // namespace meshferry::testing
