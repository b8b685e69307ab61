#pragma once

#include <set>

#include "codec/abi/entries.h"

namespace cv::abi {

struct DescriptionEntry;

/// A contract's interface, as read from the JSON array that compilers write.
class ABI {
 public:
  template <class Entry>
  using ByName = std::map<std::string, Entry, std::less<>>;

  Method Constructor;
  ByName<Method> Methods;
  ByName<Event> Events;
  ByName<ContractError> Errors;
  Method Fallback;
  Method Receive;

  /// A failure keeps the entries that came before it.
  Status UnmarshalJSON(const json::Value& value);

  bool HasFallback() const { return Fallback.Type == FunctionType::Fallback; }
  bool HasReceive() const { return Receive.Type == FunctionType::Receive; }

  /// The method whose selector begins `data`.
  Result<const Method*> MethodById(ByteView data) const;
  Result<const Event*> EventByID(const Hash& id) const;
  Result<const ContractError*> ErrorByID(const Selector& id) const;

  /// The call data of a method, or the constructor's arguments if `name` is empty.
  Result<Bytes> PackValues(std::string_view name, std::span<const Value> values) const;
  Result<Bytes> Pack(std::string_view name, const auto&... values) const {
    return PackValues(name, ToValues(values...));
  }

  /// Decodes the outputs of the method, or the data of the event, of that name.
  Result<Values> Unpack(std::string_view name, ByteView data) const;
  Status UnpackIntoMap(ValueMap& out, std::string_view name, ByteView data) const;

  /// The same, stored as `Arguments::Copy` does.
  Status UnpackIntoInterface(auto& out, std::string_view name, ByteView data) const {
    const Arguments* arguments = CV_TRY(GetArguments(name, data));
    return arguments->Copy(out, CV_TRY(arguments->Unpack(data)));
  }

 private:
  Status Add(DescriptionEntry entry);
  Result<const Arguments*> GetArguments(std::string_view name, ByteView data) const;

  // Entries whose description doesn't even list what there would be to unpack.
  std::set<std::string, std::less<>> methods_without_outputs_;
  std::set<std::string, std::less<>> events_without_inputs_;
};

/// Reads a description from the first JSON value of `text`.
Result<ABI> JSON(std::string text);

}  // namespace cv::abi
