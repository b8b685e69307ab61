#pragma once

#include "e2e/workdir.h"
#include "support/matchers.h"

namespace cv::test {

/// Expects one failure line that holds `message`, exit status 1, and no file changed.
inline Outcome ExpectRefusal(const Workdir& workdir, const Args& args, std::string_view message,
                             const Variables& variables = {}) {
  SCOPED_TRACE(message);
  const auto before = workdir.Files();
  Outcome outcome = workdir.Run(args, variables);

  EXPECT_EQ(outcome.ExitStatus, 1);
  EXPECT_THAT(outcome.Err, testing::MatchesRegex("Application failed: [^\n]*\n"));
  EXPECT_THAT(outcome.Err, HasSubstr(std::string(message)));
  EXPECT_TRUE(workdir.Files() == before);
  return outcome;
}

}  // namespace cv::test
