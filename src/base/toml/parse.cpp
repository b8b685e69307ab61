/*
 * Reads TOML with toml++ and hands its values on as JSON. `Parse` first scans the raw text with
 * `HasEndlessKey`, which must happen before the library sees it. `Write` then walks the node tree
 * into a JSON writer, and the finished text is parsed once more to give the `json::Value`.
 */
#include <cmath>
#include <sstream>

// Malformed input must come back as an error, not trip one of the library's assertions.
#define TOML_ASSERT(condition) static_cast<void>(0)
// With exceptions off, `parse` returns a result that tests false on failure. These settings act
// only if defined before the include.
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "base/toml/toml.h"

namespace cv::toml {
namespace {

/// Whether some line has so many dots outside quotes that, as a dotted key, it would overflow the
/// stack: the library bounds every other kind of nesting.
bool HasEndlessKey(std::string_view text) {
  constexpr size_t kMaxDots = 64;

  size_t dots = 0;
  // The quote character that is open, `#` within a comment, or 0 outside both.
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A comma or `=` outside quotes ends a key, so in `a.b = 1.5` the count reaches 1 twice, not
    // 2.
    if (c == '\n' || (quote == 0 && (c == ',' || c == '='))) {
      dots = 0;
      quote = 0;
    } else if (quote == '"' && c == '\\') {
      ++i;
    } else if (quote != 0) {
      // A comment lasts to the end of its line, so a second `#` doesn't close it.
      quote = c == quote && c != '#' ? '\0' : quote;
    } else if (c == '"' || c == '\'' || c == '#') {
      quote = c;
    } else if (c == '.' && ++dots > kMaxDots) {
      return true;
    }
  }
  return false;
}

template <class T>
void WriteAsText(json::Writer& writer, const T& value) {
  std::ostringstream text;
  text << value;
  writer.WriteString(text.str());
}

void Write(json::Writer& writer, const ::toml::node& node) {
  node.visit([&]<class Node>(const Node& value) {
    if constexpr (::toml::is_table<Node>) {
      writer.BeginObject();
      for (const auto& [key, member] : value) {
        Write(writer.Key(key.str()), member);
      }
      writer.EndObject();
    } else if constexpr (::toml::is_array<Node>) {
      writer.BeginArray();
      for (const ::toml::node& element : value) {
        Write(writer, element);
      }
      writer.EndArray();
    } else if constexpr (::toml::is_floating_point<Node>) {
      std::isfinite(*value) ? writer.WriteDouble(*value) : WriteAsText(writer, *value);
    } else if constexpr (::toml::is_date<Node> || ::toml::is_time<Node> ||
                         ::toml::is_date_time<Node>) {
      WriteAsText(writer, *value);
    } else {
      // Strings, integers and booleans are what is left.
      json::Encode(writer, *value);
    }
  });
}

}  // namespace

Result<json::Value> Parse(std::string_view text) {
  if (HasEndlessKey(text)) {
    return Errorf("toml: a key is nested too deeply");
  }
  const ::toml::parse_result document = ::toml::parse(text);
  if (!document) {
    const ::toml::parse_error& error = document.error();
    return Errorf("toml: line {}: {}", error.source().begin.line, error.description());
  }

  json::Writer writer;
  Write(writer, document.table());
  return json::Parse(CV_TRY(writer.Finish()));
}

}  // namespace cv::toml
