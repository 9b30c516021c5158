#pragma once
// The fixture of the ASE writer's tests: a folder of the test's own, and the
// bytes the writer puts into a file there.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ase/AseWriter.h"

namespace meshferry::testing {

class AseWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder_ = std::filesystem::path(::testing::TempDir()) /
              ("meshferry-ase-writer-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Folder_);
  }
  void TearDown() override { std::filesystem::remove_all(Folder_); }

  // The bytes WriteAseFile writes for Mesh with Options.
  std::string Written(const xmmesh& Mesh, const TAseWriterOptions& Options) {
    const std::string Path = (Folder_ / "mesh.ase").string();
    WriteAseFile(Path, Mesh, {}, Options);
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    return Bytes.str();
  }

  std::filesystem::path Folder_;
};

}  // namespace meshferry::testing
