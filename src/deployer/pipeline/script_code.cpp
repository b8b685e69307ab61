#include "deployer/pipeline/script_code.h"

#include "deployer/l1_node.h"
#include "net/eth/client.h"
#include "state/state_db.h"

namespace cv::deployer::pipeline {

Status ExpectScriptCodeOnL1(const Env& env, std::span<const BroadcastResult> results) {
  if (env.L1Client == nullptr) {
    return {};
  }
  for (const BroadcastResult& result : results) {
    const script::Broadcast& record = result.Broadcast;
    if (record.Type == script::BroadcastType::kCall) {
      continue;
    }
    // Records are skipped where L1 has their effect already, and later records' nonces, and so
    // the addresses of plain creations, follow from that. This catches any way that goes wrong.
    const Bytes code =
        CV_TRY(env.L1Client->CodeAt(ForRequest(env.Context), record.To, eth::kLatest),
               "failed to read the code at {}", record.To);
    const ByteView expected = env.L1ScriptHost.State().GetCode(record.To);
    if (!std::ranges::equal(code, expected)) {
      return Errorf("the contract at {} on L1 is not the one that the script deployed there",
                    record.To);
    }
  }
  return {};
}

}  // namespace cv::deployer::pipeline
