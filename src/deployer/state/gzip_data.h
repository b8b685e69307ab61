#pragma once

#include <memory>

#include "base/json/writer.h"
#include "chain/forge_allocs.h"

namespace cv::deployer {

/// Allocations as the state file holds them: their JSON, gzipped, in a base64 string. The file is
/// rewritten after every stage, so that string is made once and kept. Copies are cheap.
class GzipData {
 public:
  /// Holds no accounts.
  GzipData() : GzipData(chain::ForgeAllocs()) {}
  explicit GzipData(chain::ForgeAllocs allocs);

  const chain::ForgeAllocs& Data() const { return content_->Allocs; }

  void MarshalJSON(json::Writer& writer) const;
  Status UnmarshalJSON(const json::Value& value);

  /// A copy is told at once, which spares a comparison of every account.
  bool operator==(const GzipData& other) const {
    return content_ == other.content_ || Data() == other.Data();
  }

 private:
  struct Content {
    Result<std::string> Literal;  ///< The base64 string with its quotes.
    chain::ForgeAllocs Allocs;
  };

  std::shared_ptr<const Content> content_;
};

/// Bytes as the state file holds them: gzipped, in a base64 string, made once and kept, as for
/// `GzipData`. Copies are cheap.
class GzipBytes {
 public:
  GzipBytes() : GzipBytes(Bytes()) {}
  explicit GzipBytes(Bytes bytes);

  const Bytes& Data() const { return content_->Bytes; }

  void MarshalJSON(json::Writer& writer) const;
  Status UnmarshalJSON(const json::Value& value);

  bool operator==(const GzipBytes& other) const { return Data() == other.Data(); }

 private:
  struct Content {
    std::string Literal;
    cv::Bytes Bytes;
  };

  std::shared_ptr<const Content> content_;
};

}  // namespace cv::deployer
