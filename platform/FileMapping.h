#pragma once
// A large regular file's bytes seen through a read-only mapping of the
// system's own cached pages. Reading a file (TFileContents) first has the
// kernel clear fresh memory and then copy the bytes into it, which is most
// of the cost of reading a large file that is in the cache; a mapping needs
// neither.
//
// A mapping does not freeze the file, though: a file that another program
// cuts short while it is mapped would end the process with SIGBUS where its
// vanished pages are looked at, and one rewritten in place shows the new
// bytes halfway through. So a mapping keeps a recovery point: a page that
// has vanished reads as zeros instead of ending the process, and Unchanged()
// says afterwards whether the bytes were the file's all along. A caller
// uses the mapping only where it can throw away what it made of the bytes
// and read the file instead when they were not (see TASEFile::LoadFromFile).
// On Windows, and wherever a mapping cannot be had, Map gives none, and
// the caller reads.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/File.h"

namespace meshferry {

class TFileMapping {
 public:
  // The mapping of the file at Path when it is a regular file of
  // MinimumBytes to MostBytes (MinimumBytes at least 1); null otherwise, and
  // when the system cannot map it. Failure to open as TInputFile:
  // "Cannot open file \"<absolute path>\". <system text>".
  static std::unique_ptr<TFileMapping> Map(const std::string& Path, std::uint64_t MinimumBytes,
                                           std::uint64_t MostBytes);
  ~TFileMapping();
  TFileMapping(const TFileMapping&) = delete;
  TFileMapping& operator=(const TFileMapping&) = delete;

  // The file's bytes as they were mapped; readable while the object lives,
  // whatever happens to the file.
  std::string_view View() const { return {Data_, Size_}; }
  // Whether View() has held the file's bytes all along: false once the file
  // was cut short (its vanished pages then read as zeros) or changed in any
  // other way (its size or its times are not what they were when mapped).
  // Timestamps that a change leaves equal (a file system whose clock ticks
  // coarser than the change) go unseen, as they do for any reader.
  bool Unchanged() const;

 private:
  // What a change to the file changes: its identity, size and times.
  struct TStamp;

  TFileMapping(std::unique_ptr<TInputFile> File, const TStamp& Stamp, const char* Data, std::size_t Size, int Slot);

  std::unique_ptr<TInputFile> File_;
  std::unique_ptr<TStamp> Stamp_;  // as the file was when mapped
  const char* Data_;
  std::size_t Size_;
  int Slot_;  // of the recovery point's ranges
};

}  // namespace meshferry
