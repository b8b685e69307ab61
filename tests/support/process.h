#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/channel.h"
#include "base/file.h"

namespace cv::test {

struct Command {
  Path Program;  ///< Looked for in PATH unless it holds a slash.
  std::vector<std::string> Args;
  /// Added to PATH, HOME and the sanitizers' options, which is all that a program inherits.
  std::map<std::string, std::string> Env;
  Path Directory;  ///< Empty for the present one.
};

struct Outcome {
  int ExitStatus = 0;  ///< 128 and the signal's number, if one ended the program.
  std::string Out;
  std::string Err;
  size_t PeakMemory = 0;  ///< Resident bytes.
};

/// A program in the background, with nothing on standard input. It is killed on destruction, and
/// when the thread that started it ends.
class Process {
 public:
  explicit Process(const Command& command);
  ~Process();

  /// The next line of standard output that holds `part`, without its line break. Absent once the
  /// output has ended.
  std::optional<std::string> ReadLine(std::string_view part = {});

  /// Signals the program, unless it has been waited for. Any thread may signal one that another
  /// thread waits for.
  void Signal(int signal) const;

  /// Waits for the end. The outcome holds all the output, read before or not.
  Outcome Wait();

 private:
  void Drain(File pipe);

  mutable std::mutex mutex_;
  pid_t id_ = 0;  ///< Zero once the program has been waited for, and its id may be another's.
  File err_;
  std::string out_;
  Channel<std::string> chunks_;
  std::string unread_;
  std::jthread reader_;
};

inline Outcome RunProgram(const Command& command) { return Process(command).Wait(); }

/// Runs Forge, offline, in the build's copy of a project that `cv_forge_project` names.
Outcome RunForge(const std::string& project, std::vector<std::string> args,
                 std::map<std::string, std::string> env = {});

}  // namespace cv::test
