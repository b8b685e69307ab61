/*
 * Starts an anvil process on a port that the system picks and reads its output until it reports
 * its address, collecting the private keys on the way.
 */
#include "support/anvil.h"

#include "base/text.h"
#include "support/paths.h"

namespace cv::test {

Anvil::Anvil(std::vector<std::string> args) : process_(CommandWith(std::move(args))) {
  constexpr size_t kKeyDigits = 64;

  while (const std::optional<std::string> line = process_.ReadLine()) {
    const std::string_view last_word = Split(TrimSpace(*line), " ").back();
    // A key is 0x and 64 digits, so a length of 66 tells it from other lines that start with a
    // bracket.
    if (line->starts_with("(") && last_word.size() == 2 + kKeyDigits) {
      keys_.emplace_back(last_word.substr(2));
    } else if (line->starts_with("Listening on")) {
      address_ = last_word;
      return;
    }
  }
  Panic("anvil did not start: " + process_.Wait().Err);
}

Command Anvil::CommandWith(std::vector<std::string> args) const {
  args.insert(args.end(), {"--host", "127.0.0.1", "--port", "0", "--ipc", IPC()});
  return {.Program = FoundryProgram("anvil"),
          .Args = std::move(args),
          .Env = {{"HOME", directory_.Name()}, {"NO_COLOR", "1"}}};
}

}  // namespace cv::test
