#pragma once

#include "evm/precompiles/contract.h"
#include "script/binder/function_table.h"

namespace cv::script {

struct PrecompileOptions {
  /// Binds the getters alone, and no operations.
  bool FieldsOnly = false;

  /// Adds set(bytes4,address), which stores into the address member whose getter has that selector.
  bool FieldSetter = false;
};

inline constexpr PrecompileOptions WithFieldsOnly{.FieldsOnly = true};
inline constexpr PrecompileOptions WithFieldSetter{.FieldSetter = true};

/// Shows a live record to scripts as a contract. Calls cost no gas, and every failure is a revert
/// with an `Error(string)` reason.
class Precompile final : public evm::PrecompiledContract {
 public:
  Precompile(void* record, const FunctionTable& functions, bool field_setter)
      : record_(record), functions_(functions), field_setter_(field_setter) {}

  uint64_t RequiredGas(ByteView) const override { return 0; }
  evm::Outcome Run(ByteView input) const override;

 private:
  Result<Bytes> Dispatch(ByteView input) const;
  Result<Bytes> SetField(ByteView data) const;

  void* record_;
  const FunctionTable& functions_;
  bool field_setter_;
};

namespace internal {

/// Built once for each type, so that a new host hashes no signatures.
template <class T, bool FieldsOnly>
const Result<FunctionTable>& FunctionTableOf() {
  static const Result<FunctionTable> table = FunctionTable::New(Describe<T>(), FieldsOnly);
  return table;
}

}  // namespace internal

/// Binds what `Describe` finds in `record`, which must outlive the precompile.
template <class T>
Result<std::unique_ptr<Precompile>> NewPrecompile(T& record, PrecompileOptions options = {}) {
  const auto& table = options.FieldsOnly ? internal::FunctionTableOf<T, true>()
                                         : internal::FunctionTableOf<T, false>();
  if (!table) {
    return table.error();
  }
  return std::make_unique<Precompile>(&record, *table, options.FieldSetter);
}

}  // namespace cv::script
