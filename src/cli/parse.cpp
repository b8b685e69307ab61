#include "cli/parse.h"

#include <CLI/App.hpp>
#include <CLI/Config.hpp>
#include <CLI/Formatter.hpp>

#include "base/text.h"

namespace cv::cli {
namespace {

using Words = std::vector<std::string>;

struct CommandLine {
  std::map<std::string, std::string> Values;  ///< By the names of the flags that were given.
  Words Rest;
};

/// CLI11 reads from the back, and would take the word after "--name=" for its value.
Words ForParser(const Words& args) {
  Words words;
  for (const std::string& arg : args) {
    if (arg.starts_with("--") && arg.find('=') == arg.size() - 1) {
      words.insert(words.end(), {arg.substr(0, arg.size() - 1), ""});
    } else {
      words.push_back(arg);
    }
  }
  return {words.rbegin(), words.rend()};
}

CLI::Option* AddFlag(CLI::App& parser, const Flag& flag) {
  const std::string names = fmt::format("{}", fmt::join(flag.Spellings(), ","));
  return flag.Kind == FlagKind::kBool ? parser.add_flag(names)
                                      : parser.add_option(names)->type_name("value")->take_last();
}

Result<CommandLine> Scan(const Command& command, const Words& args) {
  CLI::App parser;
  parser.set_help_flag();
  parser.allow_extras()->prefix_command(!command.Subcommands.empty());

  std::map<std::string, const CLI::Option*> options;
  try {
    for (const Flag& flag : command.Flags) {
      options[flag.Name] = AddFlag(parser, flag);
    }
    parser.parse(ForParser(args));
  } catch (const CLI::Error& error) {
    return Error(error.what());
  }

  CommandLine line = {.Rest = parser.remaining()};
  for (const auto& [name, option] : options) {
    if (!option->empty()) {
      line.Values[name] = option->results().back();
    }
  }
  return line;
}

/// An unknown flag without its value, even if that is a private key that lacks its "=".
std::string_view WithoutValue(std::string_view word) {
  constexpr size_t kKeyDigits = 64;
  const std::string_view name = word.substr(0, word.find('='));
  return name.size() > kKeyDigits ? name.substr(0, name.size() - kKeyDigits) : name;
}

/// Adds the commands below `command` that define the flag `name`, by their words from `command`.
void AddDefinersBelow(const Command& command, std::string_view name, const std::string& words,
                      Words& definers) {
  for (const Command& below : command.Subcommands) {
    const std::string path = words.empty() ? below.Name : words + " " + below.Name;
    const auto named = [&](const Flag& flag) { return flag.Name == name || flag.Alias == name; };
    if (std::ranges::any_of(below.Flags, named)) {
      definers.push_back(path);
    }
    AddDefinersBelow(below, name, path, definers);
  }
}

/// Refuses unknown flags among the words that are the command's own, and drops a "--". One that a
/// level above has, as the log flags of the program, is named as such: it goes before the command.
/// So is one that a level below has, as `apply`'s flags: it goes after the command's name.
Status CheckRest(const Command& command, const Invocation& invocation, Words& rest) {
  for (auto word = rest.begin(); word != rest.end(); ++word) {
    if (*word == "--") {
      rest.erase(word);
      break;
    }
    if (word->size() > 1 && word->starts_with('-')) {
      const std::string_view flag = WithoutValue(*word);
      const std::string name(flag.substr(flag.find_first_not_of('-')));
      if (invocation.Has(name)) {
        return Errorf(
            "flag provided but not defined: {}: it is a flag of a level above {}, as the log "
            "flags are the program's, and goes before the name of the command",
            flag, command.Name);
      }
      Words definers;
      AddDefinersBelow(command, name, "", definers);
      if (!definers.empty()) {
        return Errorf(
            "flag provided but not defined: {}: it is a flag of a level below {} ({}), and goes "
            "after the name of the command",
            flag, command.Name, fmt::format("{}", fmt::join(definers, ", ")));
      }
      return Errorf("flag provided but not defined: {}", flag);
    }
    if (!command.Subcommands.empty()) {
      break;
    }
  }
  return {};
}

Result<std::optional<std::string>> ValueOf(const Flag& flag, const CommandLine& line,
                                           const Environment& environment) {
  const auto given = line.Values.find(flag.Name);
  const bool from_line = given != line.Values.end();
  std::optional<std::string> value = from_line ? given->second : flag.FromEnvironment(environment);

  if (value && flag.Check) {
    CV_TRY(flag.Check(*value), "invalid value {} for {}", Quote(*value),
           from_line ? "flag --" + flag.Name : "$" + flag.EnvVar);
  }
  return value;
}

}  // namespace

Status ParseFlags(const Command& command, const Environment& environment, Invocation& invocation) {
  CommandLine line = CV_TRY(Scan(command, invocation.Args));
  CV_TRY(CheckRest(command, invocation, line.Rest));

  for (const Flag& flag : command.Flags) {
    invocation.Set(flag, CV_TRY(ValueOf(flag, line, environment)));
  }
  invocation.Args = std::move(line.Rest);
  return {};
}

}  // namespace cv::cli
