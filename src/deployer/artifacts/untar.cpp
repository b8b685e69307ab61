/*
 * Unpacks a gzipped tar stream into a directory. Untar asks TarReader for one entry after another
 * and passes each to Unpack, which has the same reader copy the content out. TarReader drives
 * libarchive, which pulls its input back through OnRead and Fill from the gzip reader. Content
 * must therefore be copied before the next call of Next, which moves the stream on.
 */
#include "deployer/artifacts/untar.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>

#include "base/text.h"

namespace cv::deployer {
namespace {

constexpr size_t kBufferSize = size_t{64} << 10;

/// Far above any bundle. It keeps a small archive from filling the disk.
constexpr int64_t kMaxUnpackedSize = int64_t{8} << 30;

struct Entry {
  std::string Name;
  bool IsDirectory = false;
  int64_t Size = 0;
};

/// The entries of a tar stream. libarchive could undo the gzip too, but ignores its checksum.
class TarReader {
 public:
  TarReader(const Context& context, gzip::Reader& source) : context_(context), source_(source) {
    archive_read_support_format_tar(archive_.get());
  }

  Status Open() {
    // libarchive keeps `this` for its callbacks, so the reader must not move from here on.
    const int result = archive_read_open(archive_.get(), this, nullptr, OnRead, nullptr);
    return result == ARCHIVE_OK ? Status() : Failure();
  }

  /// Absent at the end of the archive, once all of it has proved intact.
  Result<std::optional<Entry>> Next() {
    archive_entry* entry = nullptr;
    const int result = archive_read_next_header(archive_.get(), &entry);
    if (result == ARCHIVE_EOF) {
      CV_TRY(Finish());
      return std::nullopt;
    }
    // A name that the locale can't spell gives a warning, and is still usable as bytes.
    if ((result != ARCHIVE_OK && result != ARCHIVE_WARN) || !archive_entry_pathname(entry)) {
      return Failure();
    }
    // The entry belongs to libarchive and is reused for the next header, so the name is copied.
    return Entry{archive_entry_pathname(entry), archive_entry_filetype(entry) == AE_IFDIR,
                 archive_entry_size(entry)};
  }

  Status CopyContent(File& file) {
    for (;;) {
      const la_ssize_t size = archive_read_data(archive_.get(), content_.data(), content_.size());
      if (size <= 0) {
        // Zero is the end of this entry. Closing here lets a failure to close reach the caller.
        // Any negative result counts as a failure, even a mere warning.
        return size == 0 ? file.Close() : Failure();
      }
      CV_TRY(file.Write(ByteView(content_).first(size)));
    }
  }

 private:
  static la_ssize_t OnRead(archive*, void* self, const void** data) {
    auto& reader = *static_cast<TarReader*>(self);
    const Result<size_t> size = reader.Fill();
    if (!size) {
      // libarchive can only be told that reading failed, so the cause is kept here for Failure to
      // return in place of libarchive's own text.
      reader.source_failure_ = size.error();
      return ARCHIVE_FATAL;
    }
    *data = reader.input_.data();
    return static_cast<la_ssize_t>(*size);
  }

  Result<size_t> Fill() {
    // Asked before each read of at most 65,536 bytes, so a cancelled context stops even a long
    // entry.
    CV_TRY(context_.Cause());
    return source_.Read(input_);
  }

  Status Finish() {
    // A stream cut off between two entries also looks like an end to libarchive. If it stops at
    // byte 10240, where the next header would begin, both positions are 10240; an end marker's
    // zero block moves the first one past it.
    const bool has_end_marker =
        archive_filter_bytes(archive_.get(), 0) > archive_read_header_position(archive_.get());
    if (!has_end_marker) {
      return ErrUnexpectedEOF;
    }
    // libarchive may stop at the end marker. Reading on to the end makes the gzip reader reach its
    // checksum.
    while (CV_TRY(Fill()) > 0) {
    }
    return {};
  }

  Error Failure() const {
    const char* text = archive_error_string(archive_.get());
    return source_failure_.value_or(Error(text ? text : "damaged archive"));
  }

  const Context& context_;
  gzip::Reader& source_;
  std::optional<Error> source_failure_;
  Bytes input_ = Bytes(kBufferSize);
  Bytes content_ = Bytes(kBufferSize);
  // Declared after the buffers, so it is freed before the memory that libarchive was given.
  std::unique_ptr<archive, decltype(&archive_read_free)> archive_{archive_read_new(),
                                                                  archive_read_free};
};

Status Unpack(TarReader& reader, const Entry& entry, const Path& directory) {
  // "/a/x" becomes "a/x" and "a/../b" becomes "b", while "../x" keeps its dots and is refused. The
  // test looks at the text, so "a..b" is refused too.
  const Path name = Path(entry.Name).lexically_normal().relative_path();
  if (Contains(name.native(), "..")) {
    return Errorf("invalid file path: {}", entry.Name);
  }

  const Path target = directory / name;
  if (entry.IsDirectory) {
    return MakeDirectories(target).map_error(Wrap("failed to create directory"));
  }
  // Whatever isn't a directory becomes a regular file, so links aren't recreated. A repeated name
  // overwrites the earlier file.
  File file = CV_TRY(File::Open(target, O_WRONLY | O_CREAT | O_TRUNC), "failed to create file");
  return reader.CopyContent(file).map_error(Wrap("failed to write file"));
}

}  // namespace

Status Untar(const Context& context, const Path& directory, gzip::Reader& archive) {
  TarReader reader(context, archive);
  CV_TRY(reader.Open(), "failed to read tar header");

  int64_t room = kMaxUnpackedSize;
  while (const std::optional<Entry> entry = CV_TRY(reader.Next(), "failed to read tar header")) {
    // Comparing with what is left avoids a sum that could overflow. After an entry of 5 GiB, 3 GiB
    // are left, and one of 4 GiB fails before its file is created.
    if (entry->Size > room) {
      return Errorf("archive unpacks to more than {} bytes", kMaxUnpackedSize);
    }
    room -= entry->Size;
    CV_TRY(Unpack(reader, *entry, directory));
  }
  return {};
}

}  // namespace cv::deployer
