#pragma once
// A fresh folder per test, removed with everything in it afterwards.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <random>
#include <stdexcept>
#include <string>

namespace meshferry::testing {

class TTempDir {
 public:
  TTempDir() {
    // A fresh random name until one is new: create_directory is false for a
    // folder that is there already, so two tests never share one.
    std::random_device Seed;
    std::mt19937_64 Random(Seed());
    for (int Attempt = 0; Attempt < 100 && Path_.empty(); ++Attempt) {
      const std::filesystem::path Candidate =
          std::filesystem::temp_directory_path() / ("meshferry-test-" + std::to_string(Random() % 1000000007));
      if (std::filesystem::create_directory(Candidate)) Path_ = Candidate.string();
    }
    if (Path_.empty()) throw std::runtime_error("no fresh temporary folder");
  }
  ~TTempDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(Path_, Ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return Path_; }
  // Joined with the system's own separator, as the program joins paths.
  std::string operator/(const std::string& Name) const {
    return Path_ + static_cast<char>(std::filesystem::path::preferred_separator) + Name;
  }

 private:
  std::string Path_;
};

inline void WriteBytes(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary) << Bytes;
}

inline std::string ReadBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// The names in Folder, for checking that nothing was left behind.
inline std::set<std::string> EntryNames(const std::string& Folder) {
  std::set<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder)) Names.insert(Entry.path().filename().string());
  return Names;
}

}  // namespace meshferry::testing
