#pragma once
// Helpers for the ASE reader's tests: parse a record from text, catch the
// message of a failure, and the two hand-made fixture files.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "ase/ASE.h"
#include "platform/Error.h"

namespace meshferry::testing {

// Parses Text as the block that follows a record's keyword.
template <class Record>
void ParseText(Record& Into, std::string_view Text, const TReadLimits& Limits = {}) {
  TTokenStream Stream = TTokenStream::OverBytes(Text, {}, Limits);
  Into.Parse(Stream);
}

template <class Record>
Record Parsed(std::string_view Text) {
  Record Result;
  ParseText(Result, Text);
  return Result;
}

// The message of the meshferry::Error that Action raises.
template <class F>
std::string ErrorOf(F&& Action) {
  try {
    std::forward<F>(Action)();
  } catch (const Error& Failure) {
    return Failure.what();
  }
  return "<no error>";
}

template <class Record>
std::string ParseError(std::string_view Text, const TReadLimits& Limits = {}) {
  Record Into;
  return ErrorOf([&] { ParseText(Into, Text, Limits); });
}

// The bytes of the file at Path, whole.
inline std::string ReadWholeFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Bytes;
  Bytes << In.rdbuf();
  return Bytes.str();
}

// The text our XM to ASE direction writes for a mesh of three textured
// vertices (0,0,0), (1,0,0), (0,1,0.5) with texture coordinates (0,0),
// (1,0), (0,1) and the one triangle 0 1 2. Lines end with CR LF.
std::string WriterAseText();

// A scene in the style of 3ds Max's own exporter: a material list with maps
// and sub-materials, a group holding one object, a second object with
// normals, colour vertices and texture faces, blocks no record knows, and
// some keywords in lower case.
std::string_view MaxSceneText();

}  // namespace meshferry::testing
