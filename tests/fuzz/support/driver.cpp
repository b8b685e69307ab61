// The entry points of libFuzzer. `<name>_fuzz --prepare FOLDER` writes the target's seeds into
// FOLDER/corpus and its words into FOLDER/dictionary; all other arguments are libFuzzer's.

#include "base/file.h"
#include "fuzz/support/mutator.h"
#include "fuzz/support/target.h"

namespace cv::fuzz {
namespace {

Status Prepare(const Path& folder) {
  const Start start = MakeStart();
  CV_TRY(MakeDirectories(folder / "corpus"));
  for (size_t i = 0; i < start.Seeds.size(); ++i) {
    CV_TRY(WriteFile(folder / "corpus" / fmt::format("seed-{}", i), start.Seeds[i]));
  }

  std::string dictionary = "# One word a line.\n";
  for (const std::string& word : start.Words) {
    // Every byte becomes a hex escape, so quotes, backslashes and NULs in a word need no treatment
    // of their own: the two bytes a" give "\x61\x22".
    dictionary += fmt::format("\"\\x{:02x}\"\n", fmt::join(AsBytes(word), "\\x"));
  }
  return WriteFile(folder / "dictionary", dictionary);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* count, char*** arguments) {
  if (*count == 3 && std::string_view((*arguments)[1]) == "--prepare") {
    Must(Prepare((*arguments)[2]));
    // Leaves before libFuzzer starts a search with these arguments.
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(AsText({data, size}));
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned seed) {
  std::mt19937 random(seed);
  // Where documents are taken, two draws in three try to change a whole value. The third draw, a
  // text without values and a result over the limit all go on to libFuzzer's own mutation below.
  if (kTakesDocuments && random() % 3 != 0) {
    const std::optional<std::string> changed = ChangeOneValue(AsText({data, size}), random);
    // The result is copied into libFuzzer's buffer, which has room for max_size bytes and no more.
    if (changed && changed->size() <= max_size) {
      std::ranges::copy(*changed, data);
      return changed->size();
    }
  }
  return LLVMFuzzerMutate(data, size, max_size);
}

}  // namespace cv::fuzz
