/*
 * Turns the description of a record into a map from four-byte selectors to handlers. Operations
 * are added before members, and a base class goes through the same two steps when its row is
 * reached. Both kinds end in one insertion that refuses a selector already taken, so no function
 * silently replaces another. The first failure stops the build, and each level adds its own
 * context to the error.
 */
#include "script/binder/function_table.h"

#include <algorithm>
#include <tuple>

#include "base/text.h"

namespace cv::script {
namespace {

// Reads just the first four bytes, so a bare selector and a whole call input give the same key.
// The caller must make sure that there are four.
uint32_t KeyOf(ByteView selector) { return LoadBigEndian<uint32_t>(selector.data()); }

}  // namespace

Result<FunctionTable> FunctionTable::New(const RecordDescription& record, bool fields_only) {
  FunctionTable table(fields_only);
  CV_TRY(table.AddOperations(record), "failed to setup methods of precompile");
  CV_TRY(table.AddMembers(record), "failed to setup fields of precompile");
  return table;
}

const FunctionTable::Function* FunctionTable::Find(ByteView input) const {
  const auto found = functions_.find(KeyOf(input));
  return found != functions_.end() ? &found->second : nullptr;
}

Status FunctionTable::AddOperations(const RecordDescription& record) {
  // Tested here and not in New, so that the operations of base classes, which AddMembers passes
  // in, are left out too.
  if (fields_only_) {
    return {};
  }
  // A failure names the operation by its place in the order of names.
  std::vector<const AnyOperation*> by_name;
  by_name.reserve(record.Operations.size());
  for (const AnyOperation& operation : record.Operations) {
    by_name.push_back(&operation);
  }
  // Stable, as the pointers rise with the places in the record. Not `stable_sort`, whose buffer
  // clang reports as deprecated inside libstdc++ 12.
  std::ranges::sort(by_name, [](const AnyOperation* a, const AnyOperation* b) {
    return std::tie(a->Name, a) < std::tie(b->Name, b);
  });

  for (size_t i = 0; i < by_name.size(); ++i) {
    CV_TRY(AddOperation(*by_name[i]), "failed to set up call-handler for method {} ({})", i,
           by_name[i]->Name);
  }
  return {};
}

Status FunctionTable::AddOperation(const AnyOperation& operation) {
  const std::string_view name = operation.Name;
  // "Add_1003e2d2" splits into "Add" and "1003e2d2". Without an underscore, rfind gives npos and
  // the base is the whole name.
  const std::string_view base = name.substr(0, name.rfind('_'));
  // The min keeps the start within the name when there is no underscore: for "Reset" it is 5
  // instead of 6, which gives an empty suffix where substr would throw.
  const std::string_view suffix = name.substr(std::min(base.size() + 1, name.size()));
  if (base.empty()) {
    return Errorf("ABI method name of {} must not be empty", name);
  }

  std::string signature = abi::Signature(LowerFirst(base), operation.Inputs);
  const abi::Selector selector = abi::SelectorOf(signature);
  // The suffix only tells overloads apart in the source. It must equal the selector computed from
  // the parameter types, so changing those means changing the suffix as well.
  if (!suffix.empty() && suffix != Bytes2Hex(selector)) {
    return Errorf("expected variant suffix {} for ABI signature {} of method {}, but found {}",
                  Bytes2Hex(selector), signature, name, suffix);
  }
  return Add("method", selector, {operation.Name, std::move(signature), operation.Handler});
}

Status FunctionTable::AddMembers(const RecordDescription& record) {
  for (const auto& row : record.Members) {
    if (const auto* member = std::get_if<MemberDescription>(&row)) {
      CV_TRY(AddGetter(*member), "failed to setup struct field {} (type {})", member->Name,
             member->Type());
    } else {
      const RecordDescription& group = std::get<GroupDescription>(row).Record;
      // The handlers and locators of a group already expect the outermost record, so nested
      // entries join the same table without any adjustment of the pointer.
      CV_TRY(AddOperations(group), "failed to setup methods of embedded field {0} (type: {0})",
             group.Name);
      CV_TRY(AddMembers(group), "failed to setup fields of embedded field {0} (type {0})",
             group.Name);
    }
  }
  return {};
}

Status FunctionTable::AddGetter(const MemberDescription& member) {
  const std::string signature =
      (member.Getter.empty() ? LowerFirst(member.Name) : std::string(member.Getter)) + "()";
  // Captures copies, as the handler stays in the table after the description may be gone. The
  // member is located and encoded anew on each call, so scripts see its current value.
  const auto get = [member, signature](void* record, ByteView data) -> Result<Bytes> {
    if (!data.empty()) {
      return Errorf("unexpected input: {}", Bytes2Hex(data));
    }
    return CV_TRY(member.Encode(member.Locate(record)), "method {} failed to pack return data",
                  signature);
  };
  // The locator is kept for address members alone, which is how the field setter tells what it may
  // write to.
  return Add(
      "field", abi::SelectorOf(signature),
      {std::string(member.Name), signature, get, member.IsAddress ? member.Locate : nullptr});
}

Status FunctionTable::Add(std::string_view kind, const abi::Selector& selector, Function function) {
  // Compares selectors, not signatures, so it catches a repeated function as well as two different
  // ones whose hashes begin alike.
  if (const Function* existing = Find(selector)) {
    return Errorf("{} {} conflicts with {} of {}: both have selector {}", kind, function.HostName,
                  existing->Signature, existing->HostName, Bytes2Hex(selector));
  }
  functions_[KeyOf(selector)] = std::move(function);
  return {};
}

}  // namespace cv::script
