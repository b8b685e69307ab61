/*
 * Runs programs as children and gathers what they give. Standard output flows through a pipe to a
 * reader thread, which keeps a full copy for the outcome and passes chunks on for reading line by
 * line; standard error goes to a file in memory. A mutex guards the process id, so that no signal
 * is sent to an id that has been given up.
 */
#include "support/process.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/environment.h"
#include "base/text.h"
#include "support/paths.h"

namespace cv::test {
namespace {

// emplace leaves a name that is already there, so the command's own values win over inherited
// ones.
std::vector<std::string> VariablesOf(std::map<std::string, std::string> env) {
  for (const char* name : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const auto value = SystemEnvironment(name)) {
      env.emplace(name, *value);
    }
  }

  std::vector<std::string> variables;
  for (const auto& [name, value] : env) {
    variables.push_back(name + "=" + value);
  }
  return variables;
}

// The pointers lead into `texts`, which must outlive them unchanged; the extra element stays null
// and ends the list.
std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers(texts.size() + 1);
  std::ranges::transform(texts, pointers.begin(), [](std::string& text) { return text.data(); });
  return pointers;
}

pid_t Start(const Command& command, const File& out, const File& err) {
  // Built before the fork, because the child of a process with several threads must not count on
  // being able to allocate.
  std::vector<std::string> args = command.Args;
  args.insert(args.begin(), command.Program);
  std::vector<std::string> variables = VariablesOf(command.Env);
  const std::vector<char*> argv = NullTerminated(args);
  const std::vector<char*> envp = NullTerminated(variables);

  const pid_t id = fork();
  if (id < 0) {
    Panic("cannot start a process");
  }
  if (id == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(open("/dev/null", O_RDONLY | O_CLOEXEC), STDIN_FILENO);
    dup2(out.Descriptor(), STDOUT_FILENO);
    dup2(err.Descriptor(), STDERR_FILENO);
    if (command.Directory.empty() || chdir(command.Directory.c_str()) == 0) {
      execvpe(argv[0], argv.data(), envp.data());
    }
    // Reached only if the directory or the program failed; skips the exit handlers and buffers
    // that the child has copied from its parent.
    _exit(127);
  }
  return id;
}

}  // namespace

Process::Process(const Command& command) : err_(memfd_create("stderr", MFD_CLOEXEC), "stderr") {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    Panic("cannot make a pipe");
  }
  // The parent's write end closes with this statement; left open, it would keep Drain() from
  // seeing the end.
  id_ = Start(command, File(ends[1], "stdout"), err_);
  reader_ = std::jthread(&Process::Drain, this, File(ends[0], "stdout"));
}

Process::~Process() {
  if (id_ != 0) {
    Signal(SIGKILL);
    Wait();
  }
}

void Process::Drain(File pipe) {
  Bytes buffer(1 << 16);
  while (const size_t size = Must(pipe.Read(buffer))) {
    const std::string_view chunk = AsText(buffer).substr(0, size);
    out_ += chunk;
    chunks_.TrySend(std::string(chunk));
  }
  chunks_.Close();
}

// A chunk may end inside a line, so the rest stays in `unread_`: "ab\ncd" gives "ab" and keeps
// "cd". Lines without `part` are dropped.
std::optional<std::string> Process::ReadLine(std::string_view part) {
  for (;;) {
    if (const size_t end = unread_.find('\n'); end != std::string::npos) {
      std::string line = unread_.substr(0, end);
      unread_.erase(0, end + 1);
      if (Contains(line, part)) {
        return line;
      }
    } else if (const Result<std::string> chunk = chunks_.Receive(Context())) {
      unread_ += *chunk;
    } else {
      return std::nullopt;
    }
  }
}

void Process::Signal(int signal) const {
  const std::lock_guard lock(mutex_);
  if (id_ != 0) {
    kill(id_, signal);
  }
}

Outcome Process::Wait() {
  pid_t id = 0;
  {
    const std::lock_guard lock(mutex_);
    id = id_;
  }
  // The program's end is awaited without taking its id from it, so that a signal from another
  // thread meanwhile still goes to it; only then is it reaped, and its id given up.
  siginfo_t ended{};
  while (id != 0 && waitid(P_PID, id, &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  int status = 0;
  rusage usage{};
  {
    const std::lock_guard lock(mutex_);
    wait4(std::exchange(id_, 0), &status, 0, &usage);
  }
  // `out_` has no lock, so the reader must be done before it is moved.
  reader_.join();

  Bytes err(Must(err_.Size()));
  Must(err_.ReadAt(err, 0));
  // SIGKILL gives 128 + 9 = 137, and Linux counts ru_maxrss in kibibytes.
  return {.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
          .Out = std::move(out_),
          .Err = std::string(AsText(err)),
          .PeakMemory = static_cast<size_t>(usage.ru_maxrss) * 1024};
}

Outcome RunForge(const std::string& project, std::vector<std::string> args,
                 std::map<std::string, std::string> env) {
  env.emplace("FOUNDRY_SOLC", SourceDir() / "scripts/solc");
  env.emplace("FOUNDRY_OFFLINE", "true");
  return RunProgram({FoundryProgram("forge"), std::move(args), std::move(env), ForgeDir(project)});
}

}  // namespace cv::test
