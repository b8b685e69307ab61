#include "cli/help.h"

#include <unistd.h>

#include "base/text.h"

namespace cv::cli {
namespace {

constexpr int kGreen = 32;
constexpr int kYellow = 33;

std::string Colored(std::string_view text, int color, const HelpStyle& style) {
  return style.Color ? fmt::format("\33[{}m{}\33[0m", color, text) : std::string(text);
}

/// Only the program's own page colours its headings.
std::string Heading(std::string_view text, const Command& command, const HelpStyle& style) {
  return command.IsProgram() ? Colored(text, kYellow, style) : std::string(text);
}

std::string DefaultText(const Flag& flag, const Environment& environment) {
  if (flag.Kind != FlagKind::kText) {
    return flag.Default;
  }
  const std::string value = flag.FromEnvironment(environment).value_or(flag.Default);
  return flag.Secret || value.empty() ? "" : Quote(value);
}

std::string Synopsis(const Command& command, std::string_view path) {
  if (command.IsProgram()) {
    return fmt::format("{} [global options] command [command options]", path);
  }
  if (!command.Subcommands.empty()) {
    return fmt::format("{} command [command options]", path);
  }
  return std::string(TrimSpace(fmt::format("{} [command options] {}", path, command.ArgsUsage)));
}

std::string CommandList(const std::vector<Command>& commands) {
  const auto names_of = [](const Command& command) {
    return command.Alias.empty() ? command.Name : command.Name + ", " + command.Alias;
  };
  size_t width = 0;
  for (const Command& command : commands) {
    width = std::max(width, names_of(command).size());
  }

  std::string list;
  for (const Command& command : commands) {
    list += fmt::format("\n   {:<{}}  {}", names_of(command), width, command.Usage);
  }
  return list;
}

/// The flags without a category, and then those of each category under its name.
std::string FlagList(const Command& command, const HelpStyle& style) {
  std::map<std::string, std::vector<std::string>> by_category;
  for (const Flag& flag : command.Flags) {
    by_category[flag.Category].push_back(FlagString(flag, style));
  }

  std::vector<std::string> blocks;
  for (const auto& [category, entries] : by_category) {
    const std::string heading =
        category.empty() ? "" : Heading(category, command, style) + "\n\n   ";
    blocks.push_back(fmt::format("\n   {}{}", heading, fmt::join(entries, "\n   ")));
  }
  return fmt::format("{}", fmt::join(blocks, "\n"));
}

}  // namespace

bool UseColor(const Environment& environment) {
  return isatty(STDOUT_FILENO) != 0 && environment("TERM") != "dumb";
}

std::string HelpText(const Command& command, std::string_view path, const HelpStyle& style) {
  std::vector<std::string> sections;
  const auto add = [&](std::string_view heading, std::string_view body) {
    sections.push_back(fmt::format("{}{}\n", Heading(heading, command, style), body));
  };

  add("NAME:", fmt::format("\n   {} - {}", path, command.Usage));
  add("USAGE:", "\n   " + Synopsis(command, path));
  if (command.IsProgram()) {
    add("VERSION:", "\n   " + command.Version);
  }
  if (!command.Subcommands.empty()) {
    add("COMMANDS:", CommandList(command.Subcommands));
  }
  add(command.IsProgram() ? "GLOBAL OPTIONS:" : "OPTIONS:", FlagList(command, style));
  return fmt::format("{}", fmt::join(sections, "\n"));
}

std::string FlagString(const Flag& flag, const HelpStyle& style) {
  const std::string placeholder = flag.Kind == FlagKind::kBool ? "" : " value";
  const std::string separator = placeholder + ", ";
  const std::string names =
      fmt::format("{}{}", fmt::join(flag.Spellings(), separator), placeholder);

  const std::string value = DefaultText(flag, style.Environment);
  const std::string fallback = value.empty() ? "" : fmt::format(" (default: {})", value);
  const std::string variable = flag.EnvVar.empty() ? "" : fmt::format(" (${})", flag.EnvVar);

  const std::string columns = Colored(fmt::format("{:<35}{:<35}", names, fallback), kGreen, style);
  const std::string usage = Indent(WordWrap(TrimSpace(flag.Usage), 80), 10);
  return fmt::format("\n    {}{}\n{}", columns, variable, usage);
}

std::string WordWrap(std::string_view text, size_t width) {
  std::string wrapped;
  size_t line_length = 0;
  for (const std::string_view word : Split(text, " ")) {
    if (line_length + word.size() >= width) {
      wrapped += '\n';
      line_length = 0;
    } else if (line_length != 0) {
      wrapped += ' ';
      ++line_length;
    }
    wrapped += word;
    line_length += word.size();
  }
  return wrapped;
}

std::string Indent(std::string_view text, size_t blanks) {
  const std::string margin(blanks, ' ');
  return margin + ReplaceAll(text, "\n", "\n" + margin);
}

}  // namespace cv::cli
