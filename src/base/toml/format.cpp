/*
 * Turns a JSON object into TOML text by recursion over its members. `AppendTable` writes one table
 * to the shared `out`: values that fit on a line go through `InlineText`, while objects and arrays
 * of tables get a header and a nested call. An error at any depth ends the whole run, and `Format`
 * then gives no partial text.
 */
#include <cctype>

#include "base/toml/toml.h"

namespace cv::toml {
namespace {

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += {'\\', c};
    } else if (std::iscntrl(static_cast<uint8_t>(c)) != 0) {
      out += fmt::format("\\u{:04x}", static_cast<int>(c));
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::string KeyText(std::string_view key) {
  // `std::isalnum` is not defined for negative values, hence the unsigned parameter. An empty key
  // has no bare form and is quoted.
  const auto is_bare = [](uint8_t c) { return std::isalnum(c) != 0 || c == '_' || c == '-'; };
  return !key.empty() && std::ranges::all_of(key, is_bare) ? std::string(key) : Quoted(key);
}

bool IsArrayOfTables(const json::Value& value) {
  size_t tables = 0;
  for (const json::Value& element : value.Elements()) {
    tables += element.IsObject() ? 1 : 0;
  }
  // An empty array is not one of tables and becomes `[]`; a mixed one such as `[1, {a = 2}]` stays
  // inline too.
  return tables > 0 && tables == value.Size();
}

Result<std::string> InlineText(const json::Value& value) {
  std::vector<std::string> items;
  for (const json::Value& element : value.Elements()) {
    items.push_back(CV_TRY(InlineText(element)));
  }
  for (const auto& [key, member] : value.Members()) {
    items.push_back(KeyText(key) + " = " + CV_TRY(InlineText(member)));
  }

  switch (value.Type()) {
    case json::Kind::kNull:
      // `AppendTable` leaves out null members, so a null gets here only from within an inline
      // array, or an object in one.
      return Errorf("toml: cannot encode array with nil element");
    case json::Kind::kString:
      return Quoted(value.Text());
    case json::Kind::kArray:
      return fmt::format("[{}]", fmt::join(items, ", "));
    case json::Kind::kObject:
      return fmt::format("{{{}}}", fmt::join(items, ", "));
    case json::Kind::kNumber:
      // Integers must fit 64 signed bits: 9223372036854775807 passes, one more is an error.
      if (BigInt::Parse(value.Text()) && !ParseInteger<int64_t>(value.Text())) {
        return Errorf("toml: integer {} is out of range", value.Text());
      }
      [[fallthrough]];
    default:
      return std::string(value.Text());
  }
}

Status AppendTable(std::string& out, const json::Value& table, const std::string& path,
                   const std::string& indent) {
  // Plain members must come before any header, since a TOML key belongs to the last header above
  // it.
  for (const auto& [key, value] : table.Members()) {
    if (!value.IsNull() && !value.IsObject() && !IsArrayOfTables(value)) {
      const std::string text = CV_TRY(InlineText(value));
      out += fmt::format("{}{} = {}\n", indent, KeyText(key), text);
    }
  }

  for (const json::Member& member : table.Members()) {
    // `path` is empty or ends in a dot, so key `c.d` below `a` is named `a."c.d"`.
    const std::string name = path + KeyText(member.Key);
    const auto append = [&](std::string_view open, std::string_view close, const json::Value& sub) {
      const bool set_apart = path.empty() && !out.empty();
      out += fmt::format("{}{}{}{}{}\n", set_apart ? "\n" : "", indent, open, name, close);
      return AppendTable(out, sub, name + ".", indent + "  ");
    };

    if (member.Value.IsObject()) {
      CV_TRY(append("[", "]", member.Value));
    } else if (IsArrayOfTables(member.Value)) {
      for (const json::Value& element : member.Value.Elements()) {
        CV_TRY(append("[[", "]]", element));
      }
    }
  }
  return {};
}

}  // namespace

Result<std::string> Format(const json::Value& document) {
  if (!document.IsObject()) {
    return Errorf("toml: top-level values must be records or maps");
  }
  std::string out;
  CV_TRY(AppendTable(out, document, "", ""));
  return out;
}

}  // namespace cv::toml
