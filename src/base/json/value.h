#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace cv::json {

enum class Kind : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };

/// "null", "bool", "number", "string", "array" or "object".
std::string_view KindName(Kind kind);

/// Deeper documents are refused, so that code which walks one may recurse.
inline constexpr size_t kMaxDepth = 512;

namespace internal {

/// A document is one flat array of nodes in reading order; an object's keys are nodes too.
struct Node {
  const char* Text = nullptr;
  uint32_t Size = 0;  ///< Of the text, or the number of elements or members.
  uint32_t Span = 1;  ///< The nodes that this one takes up, with all inside it.
  Kind Type = Kind::kNull;
  bool Escaped = false;
};

inline constexpr Node kNullNode;

}  // namespace internal

struct Member;

/// An immutable JSON value, null by default. Numbers keep their text and objects their order, so a
/// value passes through unchanged. Copies are cheap: they share the document they came from.
class Value {
 public:
  template <class Item>
  class Range;

  Value() = default;

  Kind Type() const { return node_->Type; }
  bool IsNull() const { return Type() == Kind::kNull; }
  bool IsBool() const { return Type() == Kind::kBool; }
  bool IsNumber() const { return Type() == Kind::kNumber; }
  bool IsString() const { return Type() == Kind::kString; }
  bool IsArray() const { return Type() == Kind::kArray; }
  bool IsObject() const { return Type() == Kind::kObject; }
  bool IsTrue() const { return IsBool() && Text() == "true"; }

  /// A string's content, or a number or boolean as it was written; otherwise empty. Valid for as
  /// long as any value of the same document lives.
  std::string_view Text() const { return {node_->Text, node_->Text ? node_->Size : 0}; }

  /// Whether a string was written with backslash escapes.
  bool HasEscapes() const { return node_->Escaped; }

  /// The number of elements or members.
  size_t Size() const { return IsArray() || IsObject() ? node_->Size : 0; }

  /// Empty unless this is an array, or an object.
  Range<Value> Elements() const;
  Range<Member> Members() const;

  /// The last member with exactly this key.
  std::optional<Value> Find(std::string_view key) const;

  /// The same, with null for a missing member.
  Value operator[](std::string_view key) const { return Find(key).value_or(Value()); }

  /// The element at `index` or null, in linear time.
  Value At(size_t index) const;

  /// The value as compact JSON text.
  std::string String() const;

  bool operator==(const Value& other) const { return String() == other.String(); }

 private:
  friend Result<std::pair<Value, size_t>> ParseFirst(std::string text);

  Value(std::shared_ptr<const void> document, const internal::Node* node)
      : document_(std::move(document)), node_(node) {}

  std::shared_ptr<const void> document_;
  const internal::Node* node_ = &internal::kNullNode;
};

struct Member {
  std::string_view Key;
  json::Value Value;
};

/// The children of an array or an object, for a range-based loop. It is its own iterator.
template <class Item>
class Value::Range {
 public:
  Range(const Value& parent, size_t size)
      : document_(parent.document_), next_(parent.node_ + 1), left_(size) {}

  Range begin() const { return *this; }
  std::default_sentinel_t end() const { return {}; }
  bool operator==(std::default_sentinel_t) const { return left_ == 0; }

  Item operator*() const {
    if constexpr (kKeyNodes == 0) {
      return Value(document_, next_);
    } else {
      return {{next_->Text, next_->Size}, Value(document_, next_ + 1)};
    }
  }

  Range& operator++() {
    next_ += kKeyNodes + next_[kKeyNodes].Span;
    --left_;
    return *this;
  }

 private:
  static constexpr size_t kKeyNodes = std::is_same_v<Item, Member> ? 1 : 0;

  std::shared_ptr<const void> document_;
  const internal::Node* next_;
  size_t left_;
};

inline Value::Range<Value> Value::Elements() const { return {*this, IsArray() ? Size() : 0}; }
inline Value::Range<Member> Value::Members() const { return {*this, IsObject() ? Size() : 0}; }

inline constexpr FixedError ErrTrailingData{"unexpected trailing data"};

/// Reads a text that holds exactly one value. A text that stops short gives `ErrUnexpectedEOF`,
/// a blank one `ErrEOF`.
Result<Value> Parse(std::string text);

/// Reads the first value of a text, and tells where the rest begins.
Result<std::pair<Value, size_t>> ParseFirst(std::string text);

}  // namespace cv::json
