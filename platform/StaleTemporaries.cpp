/*
 * Keeps every folder name it was given for the life of the process, behind a mutex; names are
 * compared as spelled.
 */
#include "platform/StaleTemporaries.h"

#include <mutex>
#include <set>

namespace meshferry {

bool FirstSweepOf(const std::string& Folder) {
  static std::mutex Mutex;
  static std::set<std::string> Swept;
  const std::lock_guard<std::mutex> Lock(Mutex);
  return Swept.insert(Folder).second;
}

}  // namespace meshferry
