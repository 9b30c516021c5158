/*
 * Gathers small appends in one buffer, which goes to the file in order when room runs out or on
 * Flush.
 */
#include "platform/File.h"

#include <cstring>

namespace meshferry {

TBufferedOutput::TBufferedOutput(TAtomicOutputFile& File, std::size_t Capacity)
    : File_(File), Buffer_(Capacity, '\0') {}

void TBufferedOutput::Flush() {
  if (Used_ > 0) File_.Write(Buffer_.data(), Used_);
  Used_ = 0;
}

char* TBufferedOutput::Reserve(std::size_t Count) {
  if (Buffer_.size() - Used_ < Count) Flush();
  // May move the buffer, so pointers from earlier calls lapse.
  if (Buffer_.size() < Count) Buffer_.resize(Count);
  return Buffer_.data() + Used_;
}

void TBufferedOutput::Append(std::string_view Bytes) {
  if (Buffer_.size() - Used_ < Bytes.size()) {
    Flush();
    // The flush above keeps the order; with a buffer of 8, 8 bytes go straight out, 7 are copied.
    if (Bytes.size() >= Buffer_.size()) {
      File_.Write(Bytes);
      return;
    }
  }
  std::memcpy(Buffer_.data() + Used_, Bytes.data(), Bytes.size());
  Used_ += Bytes.size();
}

}  // namespace meshferry
