// The input is a tar archive, or any gzip stream.

#include <csignal>
#include <numeric>

#include <sys/resource.h>

#include "base/defer.h"
#include "base/gzip.h"
#include "deployer/artifacts/untar.h"
#include "fuzz/support/target.h"
#include "support/tar.h"
#include "support/temp_dir.h"

namespace cv::fuzz {
namespace {

// Caps both the size of a single unpacked file and the output of the one-shot decompressor.
constexpr size_t kMaxUnpackedSize = 1 << 20;

/// Gives each header its checksum, which hardly any mutation would keep.
std::string WithChecksums(std::string archive) {
  constexpr size_t kBlockSize = 512;
  constexpr size_t kChecksumAt = 148;
  constexpr size_t kChecksumSize = 8;

  for (size_t at = 0; at + kBlockSize <= archive.size(); at += kBlockSize) {
    // A header's sum is at most 512 * 255, or 377000 in octal, so seven digits start with a 0.
    // Blocks with another byte here are left alone, which keeps most file data and some broken
    // headers as they were.
    if (archive[at + kChecksumAt] == '0') {
      // The sum is defined with its own field read as spaces, so they must be in place before
      // adding up.
      archive.replace(at + kChecksumAt, kChecksumSize, kChecksumSize, ' ');
      const ByteView header = AsBytes(archive).subspan(at, kBlockSize);
      const int sum = std::accumulate(header.begin(), header.end(), 0);
      archive.replace(at + kChecksumAt, kChecksumSize, fmt::format("{:07o} ", sum));
    }
  }
  return archive;
}

void Unpack(ByteView compressed) {
  // A sparse entry may rightly stand for gigabytes. Here its file finds the disk full.
  rlimit usual{};
  getrlimit(RLIMIT_FSIZE, &usual);
  // Lowers only the soft limit, since a lowered hard limit could not be raised again.
  const rlimit small = {kMaxUnpackedSize, usual.rlim_max};
  // Otherwise the signal would end the process at the first write past the limit. Ignored, it
  // turns into a failed write.
  std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  // The limit holds for the whole process, so it must not outlast this input.
  const Defer restore([&] { setrlimit(RLIMIT_FSIZE, &usual); });

  const test::TempDir parent;
  Must(MakeDirectories(parent / "bundle"));
  gzip::Reader reader(compressed);
  (void)deployer::Untar(Context(), parent / "bundle", reader);

  // Walks the parent, not the bundle, to notice files that a name with `../` puts beside it. This
  // also covers what an archive wrote before it failed.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(parent.Name())) {
    Expect(entry.path().native().starts_with((parent / "bundle").native()) && !entry.is_symlink(),
           "nothing leads out of the directory");
  }
}

void CompareDecompressors(ByteView compressed) {
  const Result<std::string> whole = gzip::Decompress(compressed, kMaxUnpackedSize);
  // The extra byte of room reveals a reader that gives more than the whole.
  Bytes streamed(whole ? whole->size() + 1 : 4096);
  const Result<size_t> size = gzip::Reader(compressed).Read(streamed);
  Expect(!whole || !size || *whole == AsText(streamed).substr(0, *size),
         "both decompressors give the same");
}

}  // namespace

const bool kTakesDocuments = false;

Start MakeStart() {
  const test::TarEntry file = {"out/A.json", "{}"};
  const test::TarEntry directory = {.Name = "out/", .Type = '5'};
  // A pax record starts with its own length, counting the digits and the newline. The map stands
  // for a file of 99 bytes with 2 bytes of data at offset 50.
  const std::string sparse_map =
      "22 GNU.sparse.size=99\n26 GNU.sparse.numblocks=1\n23 GNU.sparse.map=50,2\n";

  return {
      .Seeds = {test::Tar({directory, file}), test::TarGz({directory, file}),
                test::Gzip("one") + test::Gzip("two"),
                test::Tar({{"link", "", '2', ".."}, {"link/a", "x"}, {"hard", "", '1', "link"}}),
                test::Tar({{"pax", "12 path=a/b\n10 size=2\n", 'x'}, file}),
                test::Tar({{"pax", sparse_map, 'x'}, {"sparse", "xy"}}),
                test::Tar({{"././@LongLink", "long", 'L'}, file})},
      .Words = {"../", "/", "ustar  ", "linkpath=", "GNU.sparse.realsize=", "GNU.sparse.major=1",
                "GNU.sparse.name=", "hdrcharset=BINARY", "77777777777", std::string(12, '\xff')},
  };
}

void Run(std::string_view input) {
  if (gzip::CheckHeader(AsBytes(input))) {
    CompareDecompressors(AsBytes(input));
    Unpack(AsBytes(input));
  } else {
    // Plain archives get valid checksums and are stored without compression, so mutated headers
    // reach the unpacking code. Input that is already gzip goes in unchanged.
    Unpack(gzip::Compress(AsBytes(WithChecksums(std::string(input))), /*level=*/0));
  }
}

}  // namespace cv::fuzz
