/*
 * Reads files and directories below one root, by names with forward slashes. `Read` relies on
 * `Stat`, and `Stat` and `ReadDir` on `Resolve`, so a name is checked before the disk is touched.
 */
#include "script/forge/dir_fs.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

#include "base/text.h"

namespace cv::script {
namespace {

bool IsPlainElement(std::string_view element) {
  // An empty element also rules out "/a", "a//b" and "a/". A NUL would cut the path short in the
  // call of `stat`.
  return !element.empty() && element != "." && element != ".." &&
         element.find('\0') == std::string_view::npos;
}

}  // namespace

Result<Path> StatDirFs::Resolve(std::string_view operation, std::string_view name) const {
  if (name != "." && !std::ranges::all_of(Split(name, "/"), IsPlainElement)) {
    return SystemError(fmt::format("{} {}/{}", operation, root_.native(), name), EINVAL);
  }
  // An absolute right side would replace the root here, but such a name has an empty first element
  // and was refused above.
  return root_ / name;
}

Result<std::string> StatDirFs::Read(std::string_view name) const {
  // This also refuses pipes and devices, on which a read could block.
  CV_TRY(Stat(name));
  return ReadFile(root_ / name);
}

Result<std::vector<std::string>> StatDirFs::ReadDir(std::string_view name) const {
  const Path path = CV_TRY(Resolve("readdir", name));

  std::vector<std::string> names;
  std::error_code failure;
  // On an error the iterator becomes the end, so the loop stops, and only `failure` tells a broken
  // listing from a complete one.
  for (std::filesystem::directory_iterator entry(path, failure), end; entry != end;
       entry.increment(failure)) {
    names.push_back(entry->path().filename());
  }
  if (failure) {
    return SystemError("readdir " + path.native(), failure.value());
  }

  std::ranges::sort(names);
  return names;
}

Result<FileInfo> StatDirFs::Stat(std::string_view name) const {
  const Path path = CV_TRY(Resolve("open", name));

  struct stat status{};
  if (stat(path.c_str(), &status) != 0) {
    // Building the message may change `errno`, so it is saved first.
    const int code = errno;
    return SystemError("open " + path.native(), code);
  }
  if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    return Errorf("open {}: not a file or a directory", path.native());
  }
  return FileInfo{
      .IsDir = S_ISDIR(status.st_mode),
      .Size = static_cast<uint64_t>(status.st_size),
      .Modified = {status.st_mtim.tv_sec, status.st_mtim.tv_nsec},
  };
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  // Without a directory the slash must go too, since "/name" would be an absolute path.
  const Path joined = directory.empty() ? std::string(name) : fmt::format("{}/{}", directory, name);
  return joined.lexically_normal();
}

}  // namespace cv::script
