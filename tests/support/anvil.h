#pragma once

#include "support/process.h"
#include "support/temp_dir.h"

namespace cv::test {

/// A real L1 node on loopback, which is ready once constructed. Unless `args` say otherwise, its
/// chain id is `kChainID` and it mines each transaction at once.
class Anvil {
 public:
  static constexpr uint64_t kChainID = 31337;

  explicit Anvil(std::vector<std::string> args = {});

  std::string HTTP() const { return "http://" + address_; }
  std::string WebSocket() const { return "ws://" + address_; }
  std::string IPC() const { return directory_ / "anvil.ipc"; }

  /// The private key of a funded account, as hex digits without a prefix.
  const std::string& Key(size_t index = 0) const { return keys_.at(index); }

 private:
  Command CommandWith(std::vector<std::string> args) const;

  TempDir directory_;
  Process process_;
  std::string address_;
  std::vector<std::string> keys_;
};

}  // namespace cv::test
