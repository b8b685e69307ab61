#pragma once

#include "node/enr/record.h"

namespace cv::enr {

/// How records are signed, and how a node's address follows from its record.
class IdentityScheme {
 public:
  virtual ~IdentityScheme() = default;

  /// Absent if the record lacks what it takes.
  virtual std::optional<Bytes> NodeAddr(const Record& record) const = 0;

  virtual Status Verify(const Record& record, ByteView signature) const = 0;
};

/// Hands each record to the scheme that its "id" entry names. Under any other name, no signature
/// is valid.
class SchemeMap final : public IdentityScheme {
 public:
  using Schemes = std::map<std::string, std::shared_ptr<const IdentityScheme>>;

  explicit SchemeMap(Schemes schemes) : schemes_(std::move(schemes)) {}

  std::optional<Bytes> NodeAddr(const Record& record) const override {
    const auto scheme = schemes_.find(record.IdentityScheme());
    return scheme == schemes_.end() ? std::nullopt : scheme->second->NodeAddr(record);
  }

  Status Verify(const Record& record, ByteView signature) const override {
    const auto scheme = schemes_.find(record.IdentityScheme());
    return scheme == schemes_.end() ? ErrInvalidSig : scheme->second->Verify(record, signature);
  }

 private:
  Schemes schemes_;
};

}  // namespace cv::enr
