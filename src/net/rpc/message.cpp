/*
 * Converts between parsed JSON and messages or packets. Reading is lenient: a malformed member is
 * left empty rather than reported, and the predicates on the message decide afterwards what it
 * amounts to. Outcome and Answer mirror each other, the one turning a response into a result and
 * the other a result into a response.
 */
#include "net/rpc/message.h"

#include "base/json/encode.h"
#include "base/text.h"

namespace cv::rpc {
namespace {

/// The last member whose key matches without regard to case, as in any record.
std::optional<json::Value> MemberOf(const json::Value& object, std::string_view key) {
  std::optional<json::Value> found;
  for (const json::Member& member : object.Members()) {
    if (EqualIgnoringCase(member.Key, key)) {
      found = member.Value;
    }
  }
  return found;
}

std::string TextOf(const json::Value& object, std::string_view key, json::Kind kind) {
  const std::optional<json::Value> value = MemberOf(object, key);
  return value && value->Type() == kind ? std::string(value->Text()) : "";
}

// Makes a null member count as absent, so that `"error": null` beside a result is not taken for a
// failure.
std::optional<json::Value> UnlessNull(const std::optional<json::Value>& value) {
  return value && value->IsNull() ? std::nullopt : value;
}

JSONError ReadError(const json::Value& value) {
  // A code that is missing or doesn't parse as an int64_t becomes 0; the error itself is kept.
  return {.Code = ParseInteger<int64_t>(TextOf(value, "code", json::Kind::kNumber)).value_or(0),
          .Message = TextOf(value, "message", json::Kind::kString),
          .Data = UnlessNull(MemberOf(value, "data"))};
}

}  // namespace

Message Message::From(const json::Value& value) {
  // A missing "jsonrpc" overwrites the default version with an empty text, so such a message is
  // neither call, notification nor response. ID, Params and Result keep a null as a value.
  Message message{.Version = TextOf(value, "jsonrpc", json::Kind::kString),
                  .ID = MemberOf(value, "id"),
                  .Method = TextOf(value, "method", json::Kind::kString),
                  .Params = MemberOf(value, "params"),
                  .Result = MemberOf(value, "result")};
  if (const std::optional<json::Value> error = UnlessNull(MemberOf(value, "error"))) {
    message.Error = ReadError(*error);
  }
  return message;
}

bool Message::IsResponse() const {
  // Result is tested for presence, not content: `"result": null` still makes a response.
  return Version == kVersion && HasValidID() && Method.empty() && !Params && (Result || Error);
}

Result<json::Value> Message::Outcome() const {
  // The error wins if a message carries both members.
  if (Error) {
    return ErrorFrom(*Error);
  }
  if (!Result) {
    return ErrNoResult;
  }
  return *Result;
}

Message Message::Answer(const cv::Result<json::Value>& outcome) const {
  Message answer{.ID = HasValidID() ? *ID : json::Value()};
  if (outcome) {
    answer.Result = *outcome;
    return answer;
  }

  const auto* coded = outcome.error().As<JSONError>();
  answer.Error = coded != nullptr ? *coded : JSONError{.Code = kDefaultError};
  // The text of the whole error replaces the coded one's own message, while its code and data
  // stay.
  answer.Error->Message = outcome.error().String();
  return answer;
}

Result<Packet> Packet::From(const json::Value& value) {
  if (!value.IsArray()) {
    return Packet{{Message::From(value)}};
  }
  // Checked before any element is converted, so an oversized batch costs no messages.
  if (value.Size() > kMaxBatchSize) {
    return Errorf("batch holds more than {} messages", kMaxBatchSize);
  }

  Packet batch{.IsBatch = true};
  for (const json::Value& element : value.Elements()) {
    batch.Messages.push_back(Message::From(element));
  }
  return batch;
}

std::string Packet::String() const {
  // A packet that is no batch must hold a message, since front() needs one; an empty batch is
  // fine.
  return Must(IsBatch ? json::Marshal(Messages) : json::Marshal(Messages.front()));
}

}  // namespace cv::rpc
