#pragma once
// File access whose failures carry the program's fixed messages (given with
// each function below), one interface for every system: File.cpp and
// FileReplace.cpp on POSIX descriptors, FileWindows.cpp and
// FileReplaceWindows.cpp on Windows handles (the descriptor there is the C
// run-time's over the handle). Paths are UTF-8 on both.
//
// Reading: TInputFile opens an existing file read-only.
// Writing: TAtomicOutputFile makes the complete new contents first and puts
// them in the target's place only on Commit(), so a failure halfway leaves an
// existing target exactly as it was and no partial file behind. The rules of
// that replacement are listed at the top of FileReplace.cpp (the same with
// Windows' means at the top of FileReplaceWindows.cpp); SaveFile is the one
// way the writers use it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/Executor.h"

namespace meshferry {

// The path as an absolute path, for messages.
std::string AbsolutePath(const std::string& Path);

// The operating system's description of an error number: an errno value,
// on Windows a system error code (as GetLastError gives it).
std::string SystemErrorText(int ErrorNumber);

// True when something other than a folder exists at Path; a folder of that
// name does not count.
bool FileExists(const std::string& Path);

// The size of the regular file at Path; 0 for anything else, or nothing.
std::uint64_t RegularFileSize(const std::string& Path);

// "File access denied", "Disk full", else "I/O error <n>".
std::string InOutErrorText(int ErrorNumber);
// The same with what it concerns: "File access denied: <path>", "Disk full:
// <path>", "I/O error <n> (<system text>): <path>".
std::string InOutErrorText(int ErrorNumber, const std::string& Path);

// The file or folder at Path is one the system's own listings leave out:
// marked Hidden or System on Windows; never elsewhere, where only a name's
// leading "." hides it.
bool MarkedHidden(const std::string& Path);

// A std::filesystem failure at Path in the system's words: the code's own
// message on POSIX; on Windows what the path shows first (a drive that does
// not exist, a file where a folder should be).
std::string PathErrorText(const std::error_code& Code, const std::string& Path);

class TInputFile {
 public:
  // Failure: "Cannot open file \"<absolute path>\". <system text>".
  explicit TInputFile(const std::string& Path);
  ~TInputFile();
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  std::uint64_t Size() const;
  // A regular file, whose Size() is known; false for a pipe, FIFO or device.
  bool IsRegular() const;
  // Reads up to Count bytes; fewer only at the end of the file.
  std::size_t Read(void* Buffer, std::size_t Count);
  // The same at Offset, without moving the position; may be called on many
  // threads at once.
  std::size_t ReadAt(void* Buffer, std::size_t Count, std::uint64_t Offset);
  void Seek(std::uint64_t Offset);
  const std::string& Path() const { return Path_; }
  int Descriptor() const { return Fd_; }

 private:
  std::string Path_;
  int Fd_ = -1;
};

// The whole content of a file, held once for as long as the object lives,
// read into memory of its own: a mapping of the file would end the process
// with SIGBUS should the file be cut short while it is read. A small file's
// memory comes from the heap, reused from file to file; a large one's is
// backed by huge pages where the system allows, which keeps the kernel's
// clearing of it cheap. Pipes, FIFOs and devices are read the same way.
// Looks at a large file's pieces as they arrive, on the threads that read
// them, while their bytes are still in the cache: a pass over the whole text
// afterwards would read it from memory once more.
class TPieceVisitor {
 public:
  // Each piece starts at a multiple of this; all but the last are this long.
  static constexpr std::size_t kPieceBytes = std::size_t{4} << 20;

  virtual ~TPieceVisitor() = default;
  // Once, before the first piece: the bytes about to be read.
  virtual void Expect(std::size_t Size) = 0;
  // The Count bytes at Data + Offset are in place. Pieces may be visited
  // at the same time, never the same piece twice.
  virtual void Visit(const char* Data, std::size_t Offset, std::size_t Count) = 0;
};

// Told how much of a file has come in while it is read, so that a bar can
// move within a large file. Told on the threads that read the bytes, several
// of them at once, each piece once.
class TReadProgress {
 public:
  virtual ~TReadProgress() = default;
  // Count more bytes of the file are in.
  virtual void Arrived(std::uint64_t Count) = 0;
};

// Shows each piece to Inner, then tells Progress that its bytes are in;
// either may be null.
class TProgressVisitor final : public TPieceVisitor {
 public:
  TProgressVisitor(TPieceVisitor* Inner, TReadProgress* Progress) : Inner_(Inner), Progress_(Progress) {}
  void Expect(std::size_t Size) override {
    if (Inner_) Inner_->Expect(Size);
  }
  void Visit(const char* Data, std::size_t Offset, std::size_t Count) override {
    if (Inner_) Inner_->Visit(Data, Offset, Count);
    if (Progress_) Progress_->Arrived(Count);
  }

 private:
  TPieceVisitor* Inner_;
  TReadProgress* Progress_;
};

class TFileContents {
 public:
  // Reads at most Limit bytes of a regular file, StreamLimit of anything
  // else. A file that holds more is not kept: then Exceeded() is true and
  // View() empty. Failure as TInputFile: "Cannot open file \"<absolute
  // path>\". <reason>"; memory that cannot be had: "Out of memory".
  // A large regular file is read in pieces on Executor's threads and shows
  // each piece to Visitor, if given.
  explicit TFileContents(const std::string& Path, std::uint64_t Limit = UINT64_MAX,
                         std::uint64_t StreamLimit = UINT64_MAX, TPieceVisitor* Visitor = nullptr,
                         TExecutor& Executor = SerialExecutor());
  ~TFileContents();
  TFileContents(const TFileContents&) = delete;
  TFileContents& operator=(const TFileContents&) = delete;

  std::string_view View() const { return {Data_, Size_}; }
  bool Exceeded() const { return Exceeded_; }
  // The size of a regular file that Exceeded; 0 for a stream, whose size
  // nobody knows.
  std::uint64_t ExceededSize() const { return ExceededSize_; }
  // Whether the visitor saw every byte of View(), and no other.
  bool EveryPieceVisited() const { return EveryPieceVisited_; }

 private:
  void Grow(std::size_t Capacity);
  bool EveryPieceVisited_ = false;
  char* Data_ = nullptr;
  std::size_t Size_ = 0;
  std::size_t Capacity_ = 0;
  bool Exceeded_ = false;
  std::uint64_t ExceededSize_ = 0;
};

// Folders that outputs were given new names in, still to be flushed to disk:
// a batch that puts several files into one folder, one after the other,
// flushes the folder once for all of them. Flush() before any of them is
// reported saved; what is left is flushed when the object goes.
class TFolderFlushes {
 public:
  TFolderFlushes() = default;
  ~TFolderFlushes() { Flush(); }
  TFolderFlushes(const TFolderFlushes&) = delete;
  TFolderFlushes& operator=(const TFolderFlushes&) = delete;

  // The folder named Folder, open as Descriptor (a descriptor on POSIX,
  // which is taken over; unused on Windows).
  void Add(const std::string& Folder, int Descriptor);
  // Each folder once, however often it was added; a folder that refuses the
  // flush is no failure, as with a single commit.
  void Flush() noexcept;

 private:
  struct TFolder {
    std::string Name;
    int Descriptor = -1;
  };
  std::vector<TFolder> Folders_;
};

// Where an output goes: the file Relative ("sub/a.ase": it may hold
// folders) beneath the folder Root. Root is opened once and every step
// below it is taken from that handle, never by a path looked up again, so a
// folder swapped for a link while the output is made cannot send it
// elsewhere. Confined (a recursive run, whose outputs stay beneath Root):
// links to folders on the way and a link at the target are followed only
// while they lead beneath Root, and one that leads out raises TOutsideError
// (FolderHandle.h). Otherwise a link at the target is followed wherever it
// leads, as a plain rewrite would.
struct TOutputPath {
  // The file at Path, beneath its own folder, not confined.
  TOutputPath(const std::string& Path);  // NOLINT: a plain path is an output path
  TOutputPath(const std::string& Root, const std::string& Relative, bool Confined);

  std::string Root;
  std::string Relative;
  bool Confined = false;
  // The path as the user knows it, for messages.
  std::string Shown;
};

class TAtomicOutputFile {
 public:
  // How a failure to create the file is reported: the text-file form
  // ("File access denied", ...) or the file-stream form
  // ("Cannot create file \"<absolute path>\". <system text>").
  enum class CreateErrors { InOut, CannotCreate };
  // Where the contents are made: an unnamed file where the file system has
  // them (nothing is left if the process is killed), else a named temporary.
  // Named forces the second way, for file systems without unnamed files.
  enum class Temporary { UnnamedWhereSupported, Named };

  // Refuses, before anything is written, a target that cannot be created or
  // replaced: a folder, FIFO or device in its place, a file the user may not
  // write, a folder that is missing or closed to the user.
  TAtomicOutputFile(const TOutputPath& Path, CreateErrors Style,
                    Temporary Kind = Temporary::UnnamedWhereSupported);
  TAtomicOutputFile(const std::string& Path, CreateErrors Style,
                    Temporary Kind = Temporary::UnnamedWhereSupported)
      : TAtomicOutputFile(TOutputPath(Path), Style, Kind) {}
  // Without Commit() the temporary file is removed and the target untouched.
  ~TAtomicOutputFile();
  TAtomicOutputFile(const TAtomicOutputFile&) = delete;
  TAtomicOutputFile& operator=(const TAtomicOutputFile&) = delete;

  // Writes all bytes or raises the in/out error of the failure.
  void Write(const void* Data, std::size_t Count);
  void Write(std::string_view Bytes) { Write(Bytes.data(), Bytes.size()); }
  // Flushes the contents to disk and puts them in the target's place. With
  // MayReplace false a file that is at the target by then is kept and false
  // returned; the contents stay, for another Commit. With Later, the flush
  // of the folder that makes a new name durable is left to Later.
  bool Commit(bool MayReplace = true, TFolderFlushes* Later = nullptr);
  // Flushes the contents to disk now, so that Commit has nothing left to
  // flush: a batch that commits in list order syncs its files side by side.
  void SyncContents();
  // Starts writing the contents to disk without waiting for it: flushing
  // several files one after the other then waits for the disk about once.
  void StartFlush();
  // About Bytes more are to be written soon, and the caller has nothing to
  // do until they come. Where the contents are held in memory (tmpfs),
  // each page written is first taken from the system, which is most of a
  // write's cost there: the pages are taken now instead, at most MostAhead
  // bytes beyond what is written; room left over is given back before the
  // contents are flushed. False when nothing was done (the contents are on
  // a disk, or enough is prepared).
  bool PrepareRoom(std::size_t Bytes, std::size_t MostAhead);

  struct TState;

 private:
  std::unique_ptr<TState> State_;
};

// What the user said about a file at an output's place. Agreed: a file
// there may be replaced (the user said so, or the caller always replaces);
// false when no file was there to ask about, so that one which appears while
// the contents are made is not replaced unasked. AskAgain asks about such a
// file; without it the file is kept.
struct TReplaceQuestion {
  bool Agreed = true;
  std::function<bool()> AskAgain;
};

// The one way an output file is saved: WriteContents makes the contents,
// which then take the place of the file at Path as the question allows.
// Returns false when a file that appeared meanwhile was kept.
class TBufferedOutput;
bool SaveFile(const TOutputPath& Path, TAtomicOutputFile::CreateErrors Style,
              const std::function<void(TBufferedOutput&)>& WriteContents, const TReplaceQuestion& Question);

// SaveFile's two halves, for a caller that puts files in place later (in
// the order of a list): the contents made, then put in place.
std::unique_ptr<TAtomicOutputFile> MakeFile(const TOutputPath& Path, TAtomicOutputFile::CreateErrors Style,
                                            const std::function<void(TBufferedOutput&)>& WriteContents);
bool CommitFile(TAtomicOutputFile& File, const TReplaceQuestion& Question);

// A buffered writer over TAtomicOutputFile for large outputs: bytes go to a
// fixed buffer and out in big blocks, so memory stays flat however long the
// output is. Reserve() hands out room for a formatted number.
class TBufferedOutput {
 public:
  explicit TBufferedOutput(TAtomicOutputFile& File, std::size_t Capacity = 1 << 16);
  ~TBufferedOutput() = default;
  TBufferedOutput(const TBufferedOutput&) = delete;
  TBufferedOutput& operator=(const TBufferedOutput&) = delete;

  void Append(std::string_view Bytes);
  // At least Count bytes of room at the returned pointer; Advance(end) keeps them.
  char* Reserve(std::size_t Count);
  void Advance(char* End) { Used_ = static_cast<std::size_t>(End - Buffer_.data()); }
  // Writes what is buffered; call before Commit().
  void Flush();
  // TAtomicOutputFile::PrepareRoom for the bytes to come.
  bool PrepareRoom(std::size_t Bytes, std::size_t MostAhead) { return File_.PrepareRoom(Bytes, MostAhead); }

 private:
  TAtomicOutputFile& File_;
  std::string Buffer_;
  std::size_t Used_ = 0;
};

}  // namespace meshferry
