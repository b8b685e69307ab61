/*
 * Turns the words of a command line into one action or one printed text. Run extends its own copy
 * of the command tree with help and version, then Dispatch walks down that tree, parsing one
 * level's flags before it looks for the next command. A single Invocation goes down with it: its
 * Args shrink to the words not yet used, while the flags gather in it.
 */
#include "cli/run.h"

#include "base/output.h"
#include "base/text.h"
#include "cli/help.h"
#include "cli/parse.h"

namespace cv::cli {
namespace {

constexpr std::string_view kHelp = "help";

Flag MiscFlag(std::string_view name, std::string usage) {
  return {
      .Name = std::string(name),
      .Alias = std::string(name.substr(0, 1)),
      .Kind = FlagKind::kBool,
      .Default = "false",
      .Usage = std::move(usage),
      .Category = "MISC",
      .Check = CheckBool,
  };
}

void AddHelp(Command& command) {
  command.Flags.push_back(MiscFlag(kHelp, "show help"));
  if (!command.Subcommands.empty()) {
    command.Subcommands.push_back({
        .Name = std::string(kHelp),
        .Alias = "h",
        .Usage = "Shows a list of commands or help for one command",
        .ArgsUsage = "[command]",
    });
  }
  // The help command is already in the list here, so it gets a help flag of its own. Having no
  // sub-commands, it gets no further help command, and the recursion ends.
  std::ranges::for_each(command.Subcommands, AddHelp);
}

/// A command, and the words by which it is run.
struct Position {
  const cli::Command* Command;
  std::string Path;

  Result<Position> Enter(const std::string& name) const {
    for (const cli::Command& command : Command->Subcommands) {
      // An Alias may be empty, and without the first test an empty word would match such a
      // command.
      if (!name.empty() && (name == command.Name || name == command.Alias)) {
        return Position{&command, Path + " " + command.Name};
      }
    }
    return Errorf("unknown command {}: see '{} --help'", Quote(name), Path);
  }
};

Status ShowHelp(Position position, std::span<const std::string> topic,
                const Environment& environment) {
  for (const std::string& name : topic) {
    position = CV_TRY(position.Enter(name));
  }
  return Print(HelpText(*position.Command, position.Path, {UseColor(environment), environment}));
}

Status RunAction(const Position& position, const Invocation& invocation) {
  if (position.Command->ArgsUsage.empty() && !invocation.Args.empty()) {
    // The word is not shown, since it may be a key that has lost its flag.
    return Errorf("unexpected argument: '{}' takes only flags", position.Path);
  }
  return position.Command->Action(invocation);
}

Status Dispatch(const Position& position, Invocation& invocation, const Environment& environment) {
  const Command& command = *position.Command;
  CV_TRY(ParseFlags(command, environment, invocation));

  // This comes before the action, so asking for help doesn't run the command.
  if (invocation.Bool("help")) {
    return ShowHelp(position, {}, environment);
  }
  if (command.IsProgram() && invocation.Bool("version")) {
    return Print(fmt::format("{} version {}\n", command.Name, command.Version));
  }
  if (command.Action) {
    return RunAction(position, invocation);
  }
  if (invocation.Args.empty()) {
    return ShowHelp(position, {}, environment);
  }

  const Position next = CV_TRY(position.Enter(invocation.Args.front()));
  // The next level parses only the words after its own name.
  invocation.Args.erase(invocation.Args.begin());
  // The words after `help` are a path from `position`: `a help b c` shows the help of `a b c`, and
  // `a help --help` that of the help command itself.
  if (next.Command->Name == kHelp) {
    CV_TRY(ParseFlags(*next.Command, environment, invocation));
    return ShowHelp(invocation.Bool("help") ? next : position, invocation.Args, environment);
  }
  return Dispatch(next, invocation, environment);
}

}  // namespace

Status Run(Command program, std::vector<std::string> args, const Environment& environment) {
  AddHelp(program);
  program.Flags.push_back(MiscFlag("version", "print the version"));

  Invocation invocation;
  invocation.Args = std::move(args);
  // Positions point into `program`, which lives until Dispatch returns.
  return Dispatch({&program, program.Name}, invocation, environment);
}

Status Print(std::string_view text) { return CV_TRY(ToStdOut()())->Write(AsBytes(text)); }

}  // namespace cv::cli
