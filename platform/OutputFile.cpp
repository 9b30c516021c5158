// The side of writing an output that is the same on every system: the
// buffered writer and SaveFile over TAtomicOutputFile.
#include <cstring>

#include "platform/File.h"
#include "platform/Path.h"

namespace meshferry {

std::string InOutErrorText(int ErrorNumber, const std::string& Path) {
  const std::string Plain = InOutErrorText(ErrorNumber);
  // A bare number says nothing to most users: the system's words go with it.
  if (Plain.rfind("I/O error ", 0) == 0) return Plain + " (" + SystemErrorText(ErrorNumber) + "): " + Path;
  return Plain + ": " + Path;
}

TOutputPath::TOutputPath(const std::string& Path) : Shown(Path) {
  const TSplitPath Split = SplitPath(Path);
  Root = Split.Folder.empty() ? "/" : Split.Folder;
  Relative = Split.Name;
}

TOutputPath::TOutputPath(const std::string& Root, const std::string& Relative, bool Confined)
    // An empty folder joins to a path from the top, as JoinPath has it.
    : Root(Root.empty() ? "/" : Root), Relative(Relative), Confined(Confined), Shown(JoinPath(Root, Relative)) {}

TBufferedOutput::TBufferedOutput(TAtomicOutputFile& File, std::size_t Capacity)
    : File_(File), Buffer_(Capacity, '\0') {}

void TBufferedOutput::Flush() {
  if (Used_ > 0) File_.Write(Buffer_.data(), Used_);
  Used_ = 0;
}

char* TBufferedOutput::Reserve(std::size_t Count) {
  if (Buffer_.size() - Used_ < Count) Flush();
  if (Buffer_.size() < Count) Buffer_.resize(Count);
  return Buffer_.data() + Used_;
}

void TBufferedOutput::Append(std::string_view Bytes) {
  // An empty array's bytes may be no pointer at all, which memcpy must not get.
  if (Bytes.empty()) return;
  if (Buffer_.size() - Used_ < Bytes.size()) {
    Flush();
    if (Bytes.size() >= Buffer_.size()) {
      File_.Write(Bytes);
      return;
    }
  }
  std::memcpy(Buffer_.data() + Used_, Bytes.data(), Bytes.size());
  Used_ += Bytes.size();
}

bool SaveFile(const TOutputPath& Path, TAtomicOutputFile::CreateErrors Style,
              const std::function<void(TBufferedOutput&)>& WriteContents, const TReplaceQuestion& Question) {
  return CommitFile(*MakeFile(Path, Style, WriteContents), Question);
}

std::unique_ptr<TAtomicOutputFile> MakeFile(const TOutputPath& Path, TAtomicOutputFile::CreateErrors Style,
                                            const std::function<void(TBufferedOutput&)>& WriteContents) {
  auto File = std::make_unique<TAtomicOutputFile>(Path, Style);
  TBufferedOutput Out(*File);
  WriteContents(Out);
  Out.Flush();
  return File;
}

bool CommitFile(TAtomicOutputFile& File, const TReplaceQuestion& Question) {
  bool MayReplace = Question.Agreed;
  while (!File.Commit(MayReplace)) {
    // Another program made the file while the contents were being made.
    if (!Question.AskAgain || !Question.AskAgain()) return false;
    MayReplace = true;
  }
  return true;
}

}  // namespace meshferry
