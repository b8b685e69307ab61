/*
 * Does the part of decoding that needs no template: it fills a record from an object through a
 * table of type-erased readers, and builds the errors that decoding reports. `ReadFields` looks up
 * each member's key in the table and calls the reader found there, which may lead back to
 * `ReadFields` for a nested record. When a reader fails, each level on the way out puts its own
 * key in front of the path. Reading stops at the first failure, and fields read before it keep
 * their new values.
 */
#include "base/json/decode.h"

#include <bitset>
#include <charconv>

namespace cv::json {

std::string TypeError::String() const {
  const std::string target = Path.empty() ? "a value" : "field " + Path;
  std::string text = fmt::format("cannot unmarshal {} into {} of type {}", Value, target, Type);
  if (!Form.empty()) {
    text += ": write it as " + Form;
  }
  return text;
}

namespace internal {
namespace {

std::string JoinKeys(std::string_view key, std::string_view path) {
  return path.empty() ? std::string(key) : fmt::format("{}.{}", key, path);
}

/// Adds the key of an enclosing member to the path of the error, so that each names where in the
/// document it is. A path extends one that nothing has wrapped since.
Error Within(std::string_view key, const Error& error) {
  // Equal texts show that `inner` is still the whole message, so its path can grow: `b.c` under
  // the key `a` becomes `a.b.c`. Where they differ, the last return keeps the full text as the
  // reason.
  if (const auto* inner = error.As<TypeError>(); inner && inner->String() == error.String()) {
    TypeError outer = *inner;
    outer.Path = JoinKeys(key, inner->Path);
    return ErrorFrom(std::move(outer), {error});
  }
  if (const auto* inner = error.As<FieldError>(); inner && inner->String() == error.String()) {
    return ErrorFrom(FieldError{JoinKeys(key, inner->Path), inner->Reason}, {error});
  }
  return ErrorFrom(FieldError{std::string(key), std::string(error.String())}, {error});
}

}  // namespace

Status ReadFields(const Value& value, void* record, std::span<const FieldReader> fields,
                  TypeNamer* type, ReadOptions options) {
  if (!value.IsObject() && !value.IsNull()) {
    return Mismatch(value, type);
  }

  const auto key_of = options.TOMLKeys ? &FieldReader::TOMLKey : &FieldReader::JSONKey;
  std::bitset<kMaxFields> present;
  for (const Member& member : value.Members()) {
    // The exact search comes first, so that with fields `id` and `ID` each key finds its own.
    auto field = std::ranges::find(fields, member.Key, key_of);
    if (field == fields.end()) {
      const auto matches = [&](std::string_view key) { return EqualIgnoringCase(key, member.Key); };
      field = std::ranges::find_if(fields, matches, key_of);
    }
    if (field == fields.end()) {
      if (options.Strict) {
        return Errorf("json: unknown field {}", Quote(member.Key));
      }
      continue;
    }

    const bool skipped = member.Value.IsNull() && (field->Marks & (kRequired | kSkipNull)) != 0;
    // Assigned rather than only set, so the last duplicate decides: a required field given as 1
    // and then as null counts as missing.
    present[field - fields.begin()] = !skipped;
    if (skipped) {
      continue;
    }
    if (const Status status = field->Read(member.Value, record, options); !status) {
      return Within((*field).*key_of, status.error());
    }
  }

  // A null record has no members and gets here directly, so it passes only if no field is
  // required.
  for (size_t i = 0; i < fields.size(); ++i) {
    if ((fields[i].Marks & kRequired) != 0 && !present[i]) {
      return Errorf("missing required field '{}' for {}", fields[i].*key_of, type());
    }
  }
  return {};
}

Error Mismatch(const Value& value, TypeNamer* type, std::string form) {
  std::string found(KindName(value.Type()));
  if (value.IsNumber()) {
    found += fmt::format(" {}", value.Text());
  }
  return ErrorFrom(TypeError{.Value = std::move(found), .Type = type(), .Form = std::move(form)});
}

Result<std::string_view> HexText(const Value& value, TypeNamer* type, std::string form) {
  if (!value.IsString()) {
    return ErrorFrom(TypeError{.Value = "non-string", .Type = type(), .Form = std::move(form)});
  }
  // `Text()` is already unescaped, so this flag is the only sign that the digits were spelt with
  // escapes.
  if (value.HasEscapes()) {
    return HexError(hex::ErrSyntax, type, std::move(form));
  }
  return value.Text();
}

Error HexError(const Error& error, TypeNamer* type, std::string form) {
  if (!hex::IsDecodingError(error)) {
    return error;
  }
  return ErrorFrom(
      TypeError{.Value = std::string(error.String()), .Type = type(), .Form = std::move(form)},
      {error});
}

bool ParseNumber(std::string_view text, double& out) {
  // A number out of range, such as 1e999, gives false and leaves `out` alone.
  return std::from_chars(text.begin(), text.end(), out).ec == std::errc();
}

bool ParseNumber(std::string_view text, BigInt& out) {
  const std::optional<BigInt> number = BigInt::Parse(text);
  out = number.value_or(out);
  return number.has_value();
}

}  // namespace internal
}  // namespace cv::json
