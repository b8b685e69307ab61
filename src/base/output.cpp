/*
 * Writes documents to standard output or to a file replaced in one step, and reads files back,
 * with gzip chosen by the path's suffix. An atomic writer fills a temporary file beside its
 * target, which `Close` moves into place. `Close` and `Abort` share `finished_`, which tells
 * whether the temporary file is still to be unlinked.
 */
#include "base/output.h"

#include <unistd.h>

#include "base/gzip.h"

namespace cv {
namespace {

using Opened = Result<std::unique_ptr<Output>>;

/// A writer's temporary file is hidden beside its target, under a name that says what it is, so
/// that a leftover can be told from a file of the user's: ".state.json.partial-" and six letters
/// or digits for "state.json".
Path TemporaryPrefix(const Path& path) {
  return path.parent_path() / ("." + path.filename().native() + ".partial-");
}

class StandardOutput final : public Output {
 public:
  Status Write(ByteView data) override {
    Status written = WriteAll(STDOUT_FILENO, data, "/dev/stdout");
    const Errno* cause = written ? nullptr : written.error().As<Errno>();
    // The new error carries both causes, so a caller can test for `ErrStandardOutputClosed`.
    if (cause != nullptr && cause->Code == EPIPE) {
      return Error(std::string(written.error().String()),
                   {written.error(), ErrStandardOutputClosed});
    }
    return written;
  }
  Status Close() override { return {}; }
};

}  // namespace

Result<std::unique_ptr<AtomicWriter>> AtomicWriter::Open(const Path& path, mode_t mode) {
  std::error_code absent;
  if (is_other(std::filesystem::status(path, absent))) {
    return Errorf("replace {}: not a regular file", path.native());
  }

  File temporary = CV_TRY(File::CreateTemporary(TemporaryPrefix(path), mode));
  return std::make_unique<AtomicWriter>(path, std::move(temporary));
}

void AtomicWriter::RemoveLeftovers(const Path& path) {
  // A bare name such as "state.json" has an empty parent, which can't be iterated.
  const Path directory = path.has_parent_path() ? path.parent_path() : ".";
  const std::string prefix = TemporaryPrefix(path).filename();
  std::error_code failure;
  // A directory that can't be opened gives the end iterator, so the loop is skipped without a
  // throw.
  for (std::filesystem::directory_iterator entry(directory, failure), end; entry != end;
       entry.increment(failure)) {
    // `is_regular_file` follows links, so a link needs its own test.
    if (File::IsTemporaryName(entry->path().filename().native(), prefix) &&
        entry->is_regular_file(failure) && !entry->is_symlink(failure)) {
      std::filesystem::remove(entry->path(), failure);
    }
  }
}

AtomicWriter::AtomicWriter(Path path, File temporary)
    : path_(std::move(path)), temporary_(std::move(temporary)) {}

Status AtomicWriter::Write(ByteView data) {
  // Gzip content stays in memory until `Publish` compresses it as a whole.
  if (IsGzip(path_)) {
    Append(uncompressed_, data);
    return {};
  }
  return temporary_.Write(data);
}

Status AtomicWriter::Close() {
  Status status = Publish();
  // Stays false if `Publish` failed, so that the `Abort` below unlinks the temporary file.
  finished_ |= status.has_value();
  (void)Abort();
  return status;
}

Status AtomicWriter::Abort() {
  if (!std::exchange(finished_, true)) {
    unlink(temporary_.Name().c_str());
  }
  return temporary_.Close();
}

Status AtomicWriter::Publish() {
  if (IsGzip(path_)) {
    CV_TRY(temporary_.Write(gzip::Compress(uncompressed_)));
  }
  // Data must reach the disk before the rename, or a power cut could leave the target's name on
  // incomplete content.
  CV_TRY(temporary_.Sync());
  CV_TRY(temporary_.Close());
  return RenameDurably(temporary_.Name(), path_);
}

OutputTarget NoOutputStream() {
  // This is success with a null pointer, which callers must check before writing.
  return []() -> Opened { return nullptr; };
}

OutputTarget ToStdOut() {
  return []() -> Opened { return std::make_unique<StandardOutput>(); };
}

OutputTarget ToAtomicFile(Path path, mode_t mode) {
  return
      [path = std::move(path), mode]() -> Opened { return CV_TRY(AtomicWriter::Open(path, mode)); };
}

OutputTarget ToStdOutOrFileOrNoop(const Path& path, mode_t mode) {
  if (path.empty()) {
    return NoOutputStream();
  }
  return path == "-" ? ToStdOut() : ToAtomicFile(path, mode);
}

bool IsGzip(const Path& path) { return path.native().ends_with(".gz"); }

Result<std::string> ReadDecompressed(const Path& path) {
  std::string content = CV_TRY(ReadFile(path));
  if (!IsGzip(path)) {
    return content;
  }
  CV_TRY(gzip::CheckHeader(AsBytes(content)), "failed to create gzip reader");
  return gzip::Decompress(AsBytes(content));
}

}  // namespace cv
