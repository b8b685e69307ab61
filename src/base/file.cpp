#include "base/file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cv {
namespace {

/// Repeats a system call for as long as signals interrupt it.
auto Uninterrupted(const auto& call) {
  auto result = call();
  while (result < 0 && errno == EINTR) {
    result = call();
  }
  return result;
}

Error PathError(std::string_view operation, std::string_view path) {
  const int code = errno;
  return SystemError(fmt::format("{} {}", operation, path), code);
}

/// Succeeds too where it cannot be done: some shared folders don't sync directories, and one that
/// may only be written to can't be opened.
Status SyncDirectory(const Path& path) {
  Result<File> directory = File::Open(path, O_RDONLY | O_DIRECTORY);
  Status synced = directory ? directory->Sync() : directory.error();
  const Errno* cause = synced ? nullptr : synced.error().As<Errno>();
  const int code = cause != nullptr ? cause->Code : 0;
  return code == EINVAL || code == ENOTSUP || code == EACCES ? Status() : synced;
}

}  // namespace

Result<File> File::Open(const Path& path, int flags, mode_t mode) {
  if (path.native().find('\0') != std::string::npos) {
    return SystemError("open", EINVAL);
  }
  const int descriptor = Uninterrupted([&] { return open(path.c_str(), flags | O_CLOEXEC, mode); });
  if (descriptor < 0) {
    return PathError("open", path.native());
  }
  return File(descriptor, path);
}

/// mkostemp(3) puts six letters or digits in place of these.
constexpr std::string_view kTemporarySuffix = "XXXXXX";

Result<File> File::CreateTemporary(const Path& prefix, mode_t mode) {
  // As many tries as mkstemp(3) makes; a name taken by someone else is the only reason to retry.
  constexpr int kAttempts = 62 * 62 * 62;
  constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

  std::string name;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    uint8_t draw[kTemporarySuffix.size()] = {};
    if (getrandom(draw, sizeof(draw), 0) != static_cast<ssize_t>(sizeof(draw))) {
      return SystemError("getrandom", errno);
    }
    name = prefix.native();
    for (const uint8_t byte : draw) {
      name += kLetters[byte % kLetters.size()];
    }
    const int descriptor = Uninterrupted(
        [&] { return open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode); });
    if (descriptor >= 0) {
      return File(descriptor, name);
    }
    if (errno != EEXIST) {
      break;
    }
  }
  return PathError("open", name);
}

bool File::IsTemporaryName(std::string_view name, std::string_view prefix) {
  const auto is_alphanumeric = [](char c) { return std::isalnum(static_cast<unsigned char>(c)); };
  return name.size() == prefix.size() + kTemporarySuffix.size() && name.starts_with(prefix) &&
         std::ranges::all_of(name.substr(prefix.size()), is_alphanumeric);
}

File& File::operator=(File&& other) noexcept {
  (void)Close();
  descriptor_ = std::exchange(other.descriptor_, -1);
  path_ = std::move(other.path_);
  return *this;
}

Result<size_t> File::Read(ByteSpan out) {
  const ssize_t count = Uninterrupted([&] { return read(descriptor_, out.data(), out.size()); });
  if (count < 0) {
    return Failure("read");
  }
  return static_cast<size_t>(count);
}

Status File::ReadAt(ByteSpan out, uint64_t offset) const {
  while (!out.empty()) {
    const ssize_t count = Uninterrupted(
        [&] { return pread(descriptor_, out.data(), out.size(), static_cast<off_t>(offset)); });
    if (count <= 0) {
      return count == 0 ? ErrEOF : Failure("read");
    }
    out = out.subspan(count);
    offset += count;
  }
  return {};
}

Status File::Write(ByteView data) { return WriteAll(descriptor_, data, path_.native()); }

Status File::WriteAt(ByteView data, uint64_t offset) {
  while (!data.empty()) {
    const ssize_t count = Uninterrupted(
        [&] { return pwrite(descriptor_, data.data(), data.size(), static_cast<off_t>(offset)); });
    if (count < 0) {
      return Failure("write");
    }
    data = data.subspan(count);
    offset += count;
  }
  return {};
}

Result<uint64_t> File::Size() const {
  struct stat status = {};
  CV_TRY(Check(fstat(descriptor_, &status), "stat"));
  return static_cast<uint64_t>(status.st_size);
}

Status File::Truncate(uint64_t size) {
  return Check(ftruncate(descriptor_, static_cast<off_t>(size)), "truncate");
}

Status File::SetMode(mode_t mode) { return Check(fchmod(descriptor_, mode), "chmod"); }

Status File::Sync() { return Check(fsync(descriptor_), "sync"); }

Status File::Close() {
  return IsOpen() ? Check(close(std::exchange(descriptor_, -1)), "close") : Status();
}

Error File::Failure(std::string_view operation) const {
  return PathError(operation, path_.native());
}

Status File::Check(int result, std::string_view operation) const {
  return result < 0 ? Failure(operation) : Status();
}

Result<std::string> ReadFile(const Path& path, size_t max_size) {
  File file = CV_TRY(File::Open(path, O_RDONLY));

  // The size is only a hint: pipes and devices don't know theirs.
  std::string content;
  size_t filled = 0;
  size_t wanted = CV_TRY(file.Size());
  while (wanted <= max_size) {
    if (filled == content.size()) {
      content.resize(std::min(std::max(wanted, 2 * filled), max_size) + 1);
    }
    const ByteSpan buffer(reinterpret_cast<uint8_t*>(content.data()), content.size());
    const size_t count = CV_TRY(file.Read(buffer.subspan(filled)));
    if (count == 0) {
      content.resize(filled);
      return content;
    }
    filled += count;
    wanted = filled;
  }
  return SystemError("read " + path.native(), EFBIG);
}

Status WriteFile(const Path& path, std::string_view content, mode_t mode) {
  File file = CV_TRY(File::Open(path, O_WRONLY | O_CREAT | O_TRUNC, mode));
  CV_TRY(file.Write(AsBytes(content)));
  return file.Close();
}

Status WriteAll(int descriptor, ByteView data, std::string_view name) {
  while (!data.empty()) {
    const ssize_t count =
        Uninterrupted([&] { return write(descriptor, data.data(), data.size()); });
    if (count < 0) {
      return PathError("write", name);
    }
    data = data.subspan(count);
  }
  return {};
}

Status MakeDirectories(const Path& path, mode_t mode) {
  Path partial;
  for (const Path& step : path) {
    partial /= step;
    if (mkdir(partial.c_str(), mode) == 0) {
      continue;
    }
    const int code = errno;
    std::error_code unreadable;
    if (!is_directory(partial, unreadable)) {
      const int obstacle = unreadable ? unreadable.value() : ENOTDIR;
      return SystemError("mkdir " + partial.native(), code == EEXIST ? obstacle : code);
    }
  }
  return {};
}

Status RenameDurably(const Path& from, const Path& to) {
  const std::string both = from.native() + " " + to.native();
  if (std::rename(from.c_str(), to.c_str()) < 0) {
    return PathError("rename", both);
  }
  return SyncDirectory(to.has_parent_path() ? to.parent_path() : ".");
}

bool IsNotExist(const Error& error) {
  const auto* detail = error.As<Errno>();
  return detail != nullptr && detail->Code == ENOENT;
}

}  // namespace cv
