#pragma once

#include "base/json/encode.h"
#include "e2e/workdir.h"
#include "support/matchers.h"

namespace cv::test {

/// Expects one failure line that holds `message`, exit status 1, and no file changed.
inline Outcome ExpectRefusal(const Workdir& workdir, const Args& args, std::string_view message,
                             const Variables& variables = {}) {
  SCOPED_TRACE(message);
  const auto before = workdir.Files();
  const Path lock = workdir / deployer::kWorkdirLockFile;
  const bool locked = std::filesystem::exists(lock);
  Outcome outcome = workdir.Run(args, variables);

  EXPECT_EQ(outcome.ExitStatus, 1);
  EXPECT_THAT(outcome.Err, testing::MatchesRegex("Application failed: [^\n]*\n"));
  EXPECT_THAT(outcome.Err, HasSubstr(std::string(message)));
  EXPECT_TRUE(workdir.Files() == before);
  EXPECT_EQ(std::filesystem::exists(lock), locked) << "a refusal makes no lock file";
  return outcome;
}

/// The text of the state that `apply` leaves, but for what depends on the time of day.
inline std::string Applied(const Workdir& workdir, const Variables& variables = {}) {
  workdir.Output({"apply"}, variables);
  deployer::State state = workdir.State();
  for (deployer::ChainState& chain : state.Chains) {
    chain.StartBlock.value().Time = 0;
  }
  return Must(json::Marshal(state));
}

}  // namespace cv::test
