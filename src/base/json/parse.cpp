#include <algorithm>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include <boost/json/basic_parser_impl.hpp>
// Boost.JSON is built into this one file, so that no shared library has to be loaded for it.
#include <boost/json/src.hpp>

#include "base/json/value.h"
#include "base/text.h"

namespace cv::json {
namespace {

using internal::Node;

/// A node is twelve times as large as the shortest value, so a text of a size that may be read
/// could still fill the memory. The largest allocation file stays well below this count.
constexpr size_t kMaxNodes = size_t{1} << 25;

/// Goes by the punctuation that precedes every key and inner value.
bool HasTooManyNodes(std::string_view text) {
  const auto precedes_node = [](char c) { return c == ',' || c == ':' || c == '[' || c == '{'; };
  return text.size() >= kMaxNodes &&
         std::cmp_greater_equal(std::ranges::count_if(text, precedes_node), kMaxNodes);
}

struct Document {
  std::string Text;
  std::vector<Node> Nodes;
  std::deque<std::string> Unescaped;  ///< The strings that differ from their spelling in `Text`.
};

/// Lays the parser's events out as nodes. Its names are those that Boost.JSON calls.
class Builder {
  using Failure = boost::json::error_code;
  using Text = boost::json::string_view;

 public:
  static constexpr size_t max_array_size = UINT32_MAX;
  static constexpr size_t max_object_size = UINT32_MAX;
  static constexpr size_t max_key_size = UINT32_MAX;
  static constexpr size_t max_string_size = UINT32_MAX;

  explicit Builder(Document* document) : document_(*document) {}

  bool on_document_begin(Failure&) { return true; }
  bool on_document_end(Failure&) { return true; }
  bool on_comment_part(Text, Failure&) { return true; }
  bool on_comment(Text, Failure&) { return true; }

  bool on_array_begin(Failure&) { return Open(Kind::kArray); }
  bool on_object_begin(Failure&) { return Open(Kind::kObject); }
  bool on_array_end(size_t size, Failure&) { return Close(size); }
  bool on_object_end(size_t size, Failure&) { return Close(size); }

  bool on_key_part(Text part, size_t, Failure&) { return Collect(part); }
  bool on_string_part(Text part, size_t, Failure&) { return Collect(part); }
  bool on_number_part(Text part, Failure&) { return Collect(part); }

  bool on_key(Text rest, size_t, Failure&) { return AddText(Kind::kString, rest); }
  bool on_string(Text rest, size_t, Failure&) { return AddText(Kind::kString, rest); }
  bool on_int64(int64_t, Text rest, Failure&) { return AddText(Kind::kNumber, rest); }
  bool on_uint64(uint64_t, Text rest, Failure&) { return AddText(Kind::kNumber, rest); }
  bool on_double(double, Text rest, Failure&) { return AddText(Kind::kNumber, rest); }
  bool on_bool(bool value, Failure&) { return Add(Kind::kBool, value ? "true" : "false"); }
  bool on_null(Failure&) { return Add(Kind::kNull, {}); }

 private:
  bool Add(Kind kind, std::string_view text, bool escaped = false) {
    const auto size = static_cast<uint32_t>(text.size());
    document_.Nodes.push_back(
        {.Text = text.begin(), .Size = size, .Type = kind, .Escaped = escaped});
    return true;
  }

  bool Collect(std::string_view part) {
    parts_ += part;
    return true;
  }

  /// Text without escapes arrives as one view of the document, and is not copied.
  bool AddText(Kind kind, std::string_view rest) {
    const std::string& source = document_.Text;
    const bool in_source = std::greater_equal()(rest.data(), source.data()) &&
                           std::less_equal()(rest.data(), source.data() + source.size());
    if (in_source && parts_.empty()) {
      return Add(kind, rest);
    }
    Collect(rest);
    const std::string& text = document_.Unescaped.emplace_back(std::exchange(parts_, {}));
    return Add(kind, text, kind == Kind::kString);
  }

  bool Open(Kind kind) {
    open_.push_back(document_.Nodes.size());
    return Add(kind, {});
  }

  bool Close(size_t size) {
    Node& node = document_.Nodes[open_.back()];
    node.Size = static_cast<uint32_t>(size);
    node.Span = static_cast<uint32_t>(document_.Nodes.size() - open_.back());
    open_.pop_back();
    return true;
  }

  Document& document_;
  std::vector<size_t> open_;
  std::string parts_;
};

Error SyntaxError(const boost::json::error_code& failure, std::string_view text, size_t offset) {
  if (failure == boost::json::error::incomplete) {
    return TrimSpace(text).empty() ? ErrEOF : ErrUnexpectedEOF;
  }
  const std::string_view before = text.substr(0, offset);
  const size_t line = std::ranges::count(before, '\n') + 1;
  const size_t column = offset - (before.rfind('\n') + 1) + 1;
  return Errorf("invalid JSON at line {}, column {}: {}", line, column, failure.message());
}

}  // namespace

Result<std::pair<Value, size_t>> ParseFirst(std::string text) {
  if (HasTooManyNodes(text)) {
    return Errorf("JSON text holds too many values");
  }

  auto document = std::make_shared<Document>(Document{.Text = std::move(text)});
  const std::string& source = document->Text;
  // About right for hex-heavy documents, which then never move their nodes.
  document->Nodes.reserve(source.size() / 32 + 1);

  boost::json::parse_options options;
  options.max_depth = kMaxDepth;
  options.allow_invalid_utf8 = true;
  boost::json::basic_parser<Builder> parser(options, document.get());

  boost::json::error_code failure;
  const size_t read = parser.write_some(/*more=*/false, source.data(), source.size(), failure);
  if (failure) {
    return SyntaxError(failure, source, read);
  }
  const Node* root = document->Nodes.data();
  return std::pair(Value(std::move(document), root), read);
}

Result<Value> Parse(std::string text) {
  const size_t size = text.size();
  auto [value, read] = CV_TRY(ParseFirst(std::move(text)));
  if (read != size) {
    return ErrTrailingData;
  }
  return std::move(value);
}

}  // namespace cv::json
