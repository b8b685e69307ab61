#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "base/bytes.h"
#include "base/result.h"

namespace cv {

using Path = std::filesystem::path;

/// An open file, closed on destruction. Errors name the operation and the path.
class File {
 public:
  /// `flags` and `mode` are those of open(2).
  static Result<File> Open(const Path& path, int flags, mode_t mode = 0666);

  /// Creates a new file whose path is `prefix` and a random suffix, open for reading and writing.
  /// Its mode is `mode` less the process's mask, as open(2) gives it.
  static Result<File> CreateTemporary(const Path& prefix, mode_t mode = 0600);

  /// Whether `name` is one that `CreateTemporary` makes from the file name `prefix`.
  static bool IsTemporaryName(std::string_view name, std::string_view prefix);

  File() = default;
  File(int descriptor, Path path) : descriptor_(descriptor), path_(std::move(path)) {}
  File(File&& other) noexcept { *this = std::move(other); }
  File& operator=(File&& other) noexcept;
  ~File() { (void)Close(); }

  bool IsOpen() const { return descriptor_ >= 0; }
  int Descriptor() const { return descriptor_; }
  const Path& Name() const { return path_; }

  /// Gives up the descriptor without closing it.
  int Release() { return std::exchange(descriptor_, -1); }

  /// Reads some bytes; none means the end of the file.
  Result<size_t> Read(ByteSpan out);

  /// Fills `out`, or fails with `ErrEOF`.
  Status ReadAt(ByteSpan out, uint64_t offset) const;

  Status Write(ByteView data);
  Status WriteAt(ByteView data, uint64_t offset);

  Result<uint64_t> Size() const;
  Status Truncate(uint64_t size);
  Status SetMode(mode_t mode);
  Status Sync();
  Status Close();

 private:
  Error Failure(std::string_view operation) const;
  Status Check(int result, std::string_view operation) const;

  int descriptor_ = -1;
  Path path_;
};

/// No document comes near this size; it keeps a device or a hostile file from filling the memory.
inline constexpr size_t kMaxDocumentSize = size_t{1} << 30;

Result<std::string> ReadFile(const Path& path, size_t max_size = kMaxDocumentSize);

/// Creates or overwrites a file in place. See `AtomicWriter` for files that must stay whole.
Status WriteFile(const Path& path, std::string_view content, mode_t mode = 0666);

/// Writes all of `data` to a descriptor that someone else owns, such as standard output.
Status WriteAll(int descriptor, ByteView data, std::string_view name);

/// Creates a directory and its missing parents.
Status MakeDirectories(const Path& path, mode_t mode = 0755);

/// Renames a file, and returns once the change has reached the disk.
Status RenameDurably(const Path& from, const Path& to);

/// Whether `error` says that a file does not exist.
bool IsNotExist(const Error& error);

}  // namespace cv
