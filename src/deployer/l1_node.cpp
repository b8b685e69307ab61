/*
 * Connects to the L1 node and, as a separate step, judges its fork by the fields of its latest
 * header.
 */
#include "deployer/l1_node.h"

#include "deployer/l1_reader.h"

namespace cv::deployer {

Result<L1Node> ConnectL1(const Context& context, const std::string& url) {
  auto client = CV_TRY(eth::Client::Dial(ForRequest(context), url), "failed to connect to L1 RPC");
  // A fresh `ForRequest` gives this read a timeout of its own, not what dialing left.
  BigInt chain_id = CV_TRY(client->ChainID(ForRequest(context)), "failed to get chain ID");
  return L1Node{std::move(client), std::move(chain_id)};
}

Status CheckCancun(const Context& context, eth::Client& client) {
  const chain::Header head = CV_TRY(LatestHeader(context, client));

  // Absent fields are gathered before failing, so that one error names them all.
  std::vector<std::string_view> missing;
  if (!head.BlobGasUsed) {
    missing.push_back("blobGasUsed");
  }
  if (!head.ExcessBlobGas) {
    missing.push_back("excessBlobGas");
  }
  if (!head.ParentBeaconRoot) {
    missing.push_back("parentBeaconBlockRoot");
  }
  if (!missing.empty()) {
    return Errorf(
        "the L1 node runs a fork before Cancun, which the deployment scripts need: its head, block "
        "{}, lacks {}",
        head.Number, fmt::format("{}", fmt::join(missing, ", ")));
  }
  return {};
}

}  // namespace cv::deployer
