// Changing a running manager's fee settings, directly or over JSON-RPC.

#include "net/rpc/service.h"
#include "net/txmgr/manager.h"

namespace cv::txmgr {

// The member pointer picks the field that `SetFee` writes under the sender's lock.
// `SuggestGasPriceCaps` copies the settings on each call, so a new floor applies from the next
// estimate.
void SimpleTxManager::SetMinBaseFee(const Amount& fee) {
  sender_.SetFee(&FeeSettings::MinBaseFee, fee, "SetMinBaseFee");
}

// The priority fee of this interface is the tip cap of the settings.
void SimpleTxManager::SetMinPriorityFee(const Amount& fee) {
  sender_.SetFee(&FeeSettings::MinTipCap, fee, "SetMinPriorityFee");
}

void SimpleTxManager::SetMinBlobFee(const Amount& fee) {
  sender_.SetFee(&FeeSettings::MinBlobTxFee, fee, "SetMinBlobFee");
}

void SimpleTxManager::SetFeeThreshold(const Amount& threshold) {
  sender_.SetFee(&FeeSettings::FeeLimitThreshold, threshold, "SetFeeThreshold");
}

void SimpleTxManager::SetFeeLimitMultiplier(uint64_t multiplier) {
  sender_.SetFee(&FeeSettings::FeeLimitMultiplier, multiplier, "SetFeeLimitMultiplier");
}

Status SimpleTxManager::SetBumpFeeRetryTime(Duration interval) {
  // An interval that fails the check returns here, before the stored one is touched.
  CV_TRY(CheckInterval("ResubmissionTimeout", interval));
  sender_.SetFee(&FeeSettings::ResubmissionTimeout, interval, "SetBumpFeeRetryTime");
  return {};
}

rpc::API SimpleTxManager::API() {
  using Self = SimpleTxManager;
  rpc::Service service{.Type = "SimpleTxmgrAPI"};

  // Registers a getter and setter pair for an amount: "MinBaseFee" becomes "GetMinBaseFee" and
  // "SetMinBaseFee". The handlers copy the member pointers, since `get` and `set` end with this
  // call, but they hold a bare `this`: the manager must outlive the service.
  const auto expose = [&](const std::string& name, auto get, auto set) {
    service.Add("Get" + name,
                [this, get](const rpc::CallInfo&) { return Result<Amount>((this->*get)()); });
    service.Add("Set" + name, [this, set](const rpc::CallInfo&, const Amount& amount) {
      (this->*set)(amount);
      // These setters return nothing, so the call reports success by itself.
      return Status();
    });
  };
  expose("MinBaseFee", &Self::GetMinBaseFee, &Self::SetMinBaseFee);
  expose("MinPriorityFee", &Self::GetMinPriorityFee, &Self::SetMinPriorityFee);
  expose("MinBlobFee", &Self::GetMinBlobFee, &Self::SetMinBlobFee);
  expose("FeeThreshold", &Self::GetFeeThreshold, &Self::SetFeeThreshold);

  // The retry time can't go through `expose`: it travels as an integer count rather than an
  // amount, and its setter can refuse the value, which the caller must hear.
  service.Add("GetBumpFeeRetryTime", [this](const rpc::CallInfo&) {
    return Result<int64_t>(GetBumpFeeRetryTime().count());
  });
  service.Add("SetBumpFeeRetryTime", [this](const rpc::CallInfo&, int64_t nanoseconds) {
    return SetBumpFeeRetryTime(Duration(nanoseconds));
  });
  return {.Namespace = "txmgr", .Service = std::move(service)};
}

}  // namespace cv::txmgr
