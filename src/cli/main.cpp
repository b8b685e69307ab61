#include <csignal>
#include <cstdio>

#include "base/output.h"
#include "cli/commands/commands.h"
#include "cli/run.h"
#include "genesis/registry/registry.h"

int main(int argc, char** argv) {
  // A reader of the log that goes away must not end a deployment half-way through a stage.
  std::signal(SIGPIPE, SIG_IGN);
  // A limit on file sizes then fails a write as a full disk does, and the temporary file is
  // removed.
  std::signal(SIGXFSZ, SIG_IGN);

  cv::registry::Builtin();

  const cv::Status status = cv::cli::Run(cv::cli::Program(), {argv + 1, argv + argc});
  if (!status && status.error().Is(cv::ErrStandardOutputClosed)) {
    // As cat and the other tools of a pipeline do: no message, and the status tells the shell that
    // the output was cut short.
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
  }
  if (!status) {
    std::fputs(fmt::format("Application failed: {}\n", status.error()).c_str(), stderr);
    return 1;
  }
  return 0;
}
