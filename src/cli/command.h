#pragma once

#include <map>

#include "cli/flag.h"

namespace cv::cli {

/// What a command was asked to do: the flags of every level above it too, and its arguments.
class Invocation {
 public:
  /// Gives a flag its value, or for none its default.
  void Set(const Flag& flag, std::optional<std::string> value);

  // `name` is the name or the alias of a flag that the command has, of the right kind.
  bool IsSet(const std::string& name) const { return values_.at(name).IsSet; }
  const std::string& Text(const std::string& name) const { return values_.at(name).Text; }
  bool Bool(const std::string& name) const;
  uint64_t Uint64(const std::string& name) const;

  /// Whether a level above has a flag of that name or alias.
  bool Has(const std::string& name) const { return values_.contains(name); }

  std::vector<std::string> Args;

 private:
  struct Value {
    std::string Text;
    bool IsSet = false;  ///< On the command line or through a variable.
  };

  std::map<std::string, Value> values_;
};

/// The program, or one of its commands. It has either an action or sub-commands.
struct Command {
  std::string Name;
  std::string Alias;
  std::string Usage;
  std::string ArgsUsage;  ///< Empty if it takes no arguments.
  std::string Version;    ///< Of the program only.
  std::vector<Flag> Flags;
  std::vector<Command> Subcommands;
  Status (*Action)(const Invocation&) = nullptr;

  bool IsProgram() const { return !Version.empty(); }
};

}  // namespace cv::cli
