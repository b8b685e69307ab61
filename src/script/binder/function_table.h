#pragma once

#include <absl/container/flat_hash_map.h>

#include "script/binder/description.h"

namespace cv::script {

/// The functions that scripts may call on records of one type.
class FunctionTable {
 public:
  struct Function {
    std::string HostName;
    std::string Signature;
    CallHandler Handler;

    /// For the getter of an address, where in the record that is; null for all others.
    void* (*LocateAddress)(void* record) = nullptr;
  };

  /// Fails if an operation is misnamed, or if two functions have the same selector.
  static Result<FunctionTable> New(const RecordDescription& record, bool fields_only);

  /// The function whose selector begins `input`, which is at least that long; or null.
  const Function* Find(ByteView input) const;

 private:
  explicit FunctionTable(bool fields_only) : fields_only_(fields_only) {}

  Status AddOperations(const RecordDescription& record);
  Status AddOperation(const AnyOperation& operation);
  Status AddMembers(const RecordDescription& record);
  Status AddGetter(const MemberDescription& member);
  Status Add(std::string_view kind, const abi::Selector& selector, Function function);

  bool fields_only_;
  absl::flat_hash_map<uint32_t, Function> functions_;
};

}  // namespace cv::script
