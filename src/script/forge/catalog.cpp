/*
 * Explains reverts and recognizes init code by what the artifacts of a bundle tell. `Reason` and
 * `Unpack` try the standard errors first and turn to `Read` only when these don't fit, while
 * `ContractCreatedBy` needs it at once.
 */
#include "script/forge/catalog.h"

namespace cv::script {

const Catalog::Known& Catalog::Read() const {
  // Other threads wait here until the first has filled `known_`. It isn't written after that, so
  // the reference can be used without a lock.
  std::call_once(read_, [this] {
    if (!artifacts_) {
      return;
    }
    const Result<std::vector<std::string>> files = artifacts_->ListArtifacts();
    for (const std::string& file : files.value_or(std::vector<std::string>())) {
      const Result<std::vector<std::string>> contracts = artifacts_->ListContracts(file);
      for (const std::string& contract : contracts.value_or(std::vector<std::string>())) {
        const Result<Artifact> artifact = artifacts_->ReadArtifact(file, contract);
        if (!artifact) {
          continue;
        }
        known_.Errors.Add(artifact->ABI);
        // Empty code, such as that of an interface, must stay out, as it would be a prefix of any
        // init code.
        if (!artifact->Bytecode.Object.empty()) {
          known_.Creations.emplace_back(artifact->Bytecode.Object, contract);
        }
      }
    }
    std::ranges::stable_sort(known_.Creations, std::greater<>(),
                             [](const auto& creation) { return creation.first.size(); });
  });
  return known_;
}

std::string Catalog::Reason(ByteView data) const {
  const abi::RevertDecoder standard;
  return data.empty() || standard.Unpack(data) ? standard.Reason(data) : Read().Errors.Reason(data);
}

Result<std::string> Catalog::Unpack(ByteView data) const {
  if (Result<std::string> standard = abi::RevertDecoder().Unpack(data)) {
    return standard;
  }
  return Read().Errors.Unpack(data);
}

std::optional<std::string> Catalog::ContractCreatedBy(ByteView init_code) const {
  for (const auto& [code, name] : Read().Creations) {
    // Constructor arguments follow the creation code, so only the beginning is compared.
    if (HasPrefix(init_code, code)) {
      return name;
    }
  }
  return std::nullopt;
}

}  // namespace cv::script
