#pragma once

#include <functional>
#include <memory>

#include "base/file.h"

namespace cv {

/// A write to standard output failed because its reader has stopped reading, as `head` does.
inline constexpr FixedError ErrStandardOutputClosed{"standard output closed by its reader"};

/// Somewhere to write a document. Destroying it before `Close` discards what can be discarded.
class Output {
 public:
  virtual ~Output() = default;

  virtual Status Write(ByteView data) = 0;
  virtual Status Close() = 0;
};

/// Replaces a file all at once: whatever happens, a power cut included, readers find either the
/// old content or the whole new one. A path that ends in ".gz" is written compressed.
class AtomicWriter final : public Output {
 public:
  /// The file gets `mode` less the process's mask, as open(2) gives it. A device or a pipe is
  /// refused, since it would be replaced and not written to.
  static Result<std::unique_ptr<AtomicWriter>> Open(const Path& path, mode_t mode);

  AtomicWriter(Path path, File temporary);
  ~AtomicWriter() override { (void)Abort(); }

  Status Write(ByteView data) override;
  Status Close() override;

  /// Drops what was written and leaves the target as it is.
  Status Abort();

  /// Removes the temporary files that writers of `path` left beside it when their process ended
  /// before they did, and nothing else. No other writer of `path` may be open. A file that can't
  /// be removed is left: it is clutter, and no reason to fail the write that follows.
  static void RemoveLeftovers(const Path& path);

 private:
  Status Publish();

  Path path_;
  File temporary_;
  Bytes uncompressed_;
  bool finished_ = false;
};

/// Opens an output. Null means that none is wanted.
using OutputTarget = std::function<Result<std::unique_ptr<Output>>()>;

OutputTarget NoOutputStream();
OutputTarget ToStdOut();
OutputTarget ToAtomicFile(Path path, mode_t mode);

/// No output for the empty path, standard output for "-", and an atomic file otherwise.
OutputTarget ToStdOutOrFileOrNoop(const Path& path, mode_t mode);

bool IsGzip(const Path& path);

/// The content of a file, unpacked if its path ends in ".gz".
Result<std::string> ReadDecompressed(const Path& path);

}  // namespace cv
