#include "deployer/broadcaster/funds.h"

namespace cv::deployer {
namespace {

constexpr uint64_t kWeiPerEther = 1'000'000'000'000'000'000;

}  // namespace

std::vector<BigInt> ExpectedBefore(const Rehearsed& plan, bool at_fee_cap) {
  std::vector<BigInt> before;
  BigInt spent;
  for (const PlannedTx& tx : plan.Txs) {
    before.push_back(spent);
    spent += BigInt(tx.GasNeed) * (at_fee_cap ? tx.FeeCap : std::min(plan.GasPrice, tx.FeeCap)) +
             tx.Value;
  }
  before.push_back(spent);
  return before;
}

Status CheckFunds(const Address& account, const Rehearsed& plan) {
  if (!plan.Balance || plan.Txs.empty()) {
    return {};
  }
  // The fees that a block takes are up to the node: a key that holds what the run can cost at
  // most for the gas that L1 uses finishes at any tip.
  const std::vector<BigInt> before = ExpectedBefore(plan, /*at_fee_cap=*/true);
  struct Need {
    BigInt Total;     ///< What the account must hold when the node takes the transaction.
    BigInt InFlight;  ///< What those of its stage before it can cost at most.
    size_t StageStart = 0;
  };
  std::vector<Need> needs;
  BigInt most;
  std::optional<size_t> first_short;
  for (size_t i = 0; i < plan.Txs.size(); ++i) {
    Need need;
    if (i > 0 && plan.Txs[i].Stage == plan.Txs[i - 1].Stage) {
      need.StageStart = needs.back().StageStart;
      need.InFlight = needs.back().InFlight + plan.Txs[i - 1].MostCost();
    } else {
      need.StageStart = i;
    }
    need.Total = before[need.StageStart] + need.InFlight + plan.Txs[i].MostCost();
    most = std::max(most, need.Total);
    if (!first_short && need.Total > *plan.Balance) {
      first_short = i;
    }
    needs.push_back(std::move(need));
  }
  if (!first_short) {
    return {};
  }

  const size_t i = *first_short;
  const PlannedTx& tx = plan.Txs[i];
  const Need& need = needs[i];
  const size_t in_flight = i - need.StageStart;
  return Errorf(
      "{} holds {}, but its transaction {} of {} (stage {}, nonce {}) needs {} when the node takes "
      "it: {} gas at up to {} wei{}{}{}. The whole run needs up to {}: fund it with {} more",
      account.Hex(), Ether(*plan.Balance), i + 1, plan.Txs.size(), tx.Stage, tx.Nonce,
      Ether(need.Total), tx.GasLimit, tx.FeeCap,
      tx.Value > 0 ? fmt::format(" and {}", Ether(tx.Value)) : std::string(),
      in_flight > 0 ? fmt::format(", with up to {} for the {} of its stage in flight with it",
                                  Ether(need.InFlight), in_flight)
                    : std::string(),
      need.StageStart > 0
          ? fmt::format(", after the {} that the {} transactions of the stages before can "
                        "cost at most for the gas that they use on L1",
                        Ether(before[need.StageStart]), need.StageStart)
          : std::string(),
      Ether(most), Ether(most - *plan.Balance));
}

std::string Ether(const BigInt& wei) {
  std::string fraction = fmt::format("{:0>18}", (wei % kWeiPerEther).String());
  while (!fraction.empty() && fraction.back() == '0') {
    fraction.pop_back();
  }
  return fmt::format("{}{}{} ETH", (wei / kWeiPerEther).String(), fraction.empty() ? "" : ".",
                     fraction);
}

}  // namespace cv::deployer
