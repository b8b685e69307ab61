/*
 * Finds what changed in a key folder by comparing its listing with what the last scan remembered.
 * `ListFolder` collects the entries, `KeyFilesAmong` filters them and notes their times, and
 * `Scan` sorts the paths into created, updated and deleted. Both steps that can fail come before
 * the cache is altered.
 */
#include "accounts/keystore/file_cache.h"

#include <map>

#include "base/clock.h"
#include "base/log/logger.h"

namespace cv::keystore {
namespace {

namespace fs = std::filesystem;

using ModificationTimes = std::map<Path, fs::file_time_type>;

Result<std::vector<fs::directory_entry>> ListFolder(const Path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  // A failed open or step turns the iterator into the end one, so the loop stops and one look at
  // the error afterwards is enough.
  for (fs::directory_iterator next(folder, error); next != end(next); next.increment(error)) {
    entries.push_back(*next);
  }
  if (error) {
    return SystemError("open " + folder.native(), error.value());
  }
  return entries;
}

bool IsKeyFile(const fs::directory_entry& entry) {
  const std::string name = entry.path().filename();
  std::error_code ignored;
  // `is_regular_file` follows links, so links are ruled out first. If the type can't be read, the
  // entry doesn't count.
  return !name.starts_with('.') && !name.ends_with('~') && !entry.is_symlink(ignored) &&
         entry.is_regular_file(ignored);
}

Result<ModificationTimes> KeyFilesAmong(const std::vector<fs::directory_entry>& entries) {
  ModificationTimes files;
  for (const fs::directory_entry& entry : entries) {
    if (!IsKeyFile(entry)) {
      log::Trace("Ignoring file on account scan", "path", entry.path());
      continue;
    }
    std::error_code error;
    files[entry.path()] = entry.last_write_time(error);
    if (error) {
      // Leaving the file out instead would make `Scan` report a known one as deleted.
      return SystemError("stat " + entry.path().native(), error.value());
    }
  }
  return files;
}

}  // namespace

Result<FileChanges> FileCache::Scan(const Path& folder) {
  const Clock& clock = Clock::System();
  const TimePoint started = clock.Now();
  const std::vector<fs::directory_entry> entries = CV_TRY(ListFolder(folder));
  const TimePoint listed = clock.Now();
  const ModificationTimes files = CV_TRY(KeyFilesAmong(entries));
  const TimePoint gathered = clock.Now();

  FileChanges changes;
  FileCache next;
  for (const auto& [path, modified] : files) {
    // Erasing each path found leaves in `all_` just the files that are gone. If `last_modified_`
    // is 20, a known file of time 25 is updated and one of 20 isn't.
    if (all_.erase(path) == 0) {
      changes.Created.push_back(path);
    } else if (modified > last_modified_) {
      changes.Updated.push_back(path);
    }
    next.all_.insert(path);
    next.last_modified_ = std::max(next.last_modified_, modified);
  }
  changes.Deleted.assign(all_.begin(), all_.end());
  *this = std::move(next);

  log::Debug("FS scan times", "list", listed - started, "set", gathered - listed, "diff",
             clock.Now() - gathered);
  return changes;
}

}  // namespace cv::keystore
