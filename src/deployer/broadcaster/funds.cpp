#include "deployer/broadcaster/funds.h"

#include "net/txmgr/fees.h"

namespace cv::deployer {
namespace {

constexpr uint64_t kWeiPerEther = 1'000'000'000'000'000'000;

/// What the account must hold for one transaction of a plan.
struct Need {
  BigInt Total;     ///< What the account must hold when the node takes the transaction.
  BigInt InFlight;  ///< What those of its stage before it can cost at most.
  size_t StageStart = 0;
};

/// What the account must hold for each transaction of `plan`, and the most of those.
struct Needs {
  std::vector<BigInt> Before;  ///< As `ExpectedBefore` gives them at the fee cap.
  std::vector<Need> Each;
  BigInt Most;
};

Needs Count(const Rehearsed& plan) {
  Needs needs = {.Before = ExpectedBefore(plan, /*at_fee_cap=*/true)};
  for (size_t i = 0; i < plan.Txs.size(); ++i) {
    Need need;
    if (i > 0 && plan.Txs[i].Stage == plan.Txs[i - 1].Stage) {
      need.StageStart = needs.Each.back().StageStart;
      need.InFlight = needs.Each.back().InFlight + plan.Txs[i - 1].MostCost();
    } else {
      need.StageStart = i;
    }
    need.Total = needs.Before[need.StageStart] + need.InFlight + plan.Txs[i].MostCost();
    needs.Most = std::max(needs.Most, need.Total);
    needs.Each.push_back(std::move(need));
  }
  return needs;
}

/// What the whole of `plan` needs at most, each transaction counted at no less than the fee cap of
/// `fees`, or, where the base fee rises (`trend`), than the cap that it raises that to by its
/// stage.
BigInt MostAt(Rehearsed plan, const txmgr::FeeCaps& fees, FeeTrend trend) {
  size_t stage_start = 0;
  for (size_t i = 0; i < plan.Txs.size(); ++i) {
    PlannedTx& tx = plan.Txs[i];
    if (i > 0 && tx.Stage != plan.Txs[i - 1].Stage) {
      stage_start = i;
    }
    tx.FeeCap =
        std::max(tx.FeeCap,
                 trend == FeeTrend::kRising ? txmgr::MostFeeCapAfter(fees, stage_start) : fees.Fee);
  }
  return Count(plan).Most;
}

/// The figures of transaction `i` of `plan`, which `account` is to be funded for.
std::string Figures(const Address& account, const Rehearsed& plan, const Needs& needs, size_t i,
                    const BigInt& most) {
  const PlannedTx& tx = plan.Txs[i];
  const Need& need = needs.Each[i];
  const BigInt& balance = *plan.Balance;
  const size_t in_flight = i - need.StageStart;
  return fmt::format(
      "{} holds {}, but its transaction {} of {} (stage {}, nonce {}) needs {} when the node takes "
      "it: {} gas at up to {} wei{}{}{}. The whole run needs up to {}{}",
      account.Hex(), Ether(balance), i + 1, plan.Txs.size(), tx.Stage, tx.Nonce, Ether(need.Total),
      tx.GasLimit, tx.FeeCap,
      tx.Value > 0 ? fmt::format(" and {}", Ether(tx.Value)) : std::string(),
      in_flight > 0 ? fmt::format(", with up to {} for the {} of its stage in flight with it",
                                  Ether(need.InFlight), in_flight)
                    : std::string(),
      need.StageStart > 0
          ? fmt::format(", after the {} that the {} transactions of the stages before can "
                        "cost at most for the gas that they use on L1",
                        Ether(needs.Before[need.StageStart]), need.StageStart)
          : std::string(),
      Ether(most),
      most > balance ? fmt::format(": fund it with {} more", Ether(most - balance))
                     : std::string(", which it holds: the node counted other transactions of the "
                                   "account that it holds with this one"));
}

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

Status CheckFunds(const Address& account, const Rehearsed& plan, const txmgr::FeeCaps& fees,
                  FeeTrend trend) {
  if (!plan.Balance || plan.Txs.empty()) {
    return {};
  }
  // The fees that a block takes are up to the node: a key that holds what the run can cost at
  // most for the gas that L1 uses finishes at any tip.
  const Needs needs = Count(plan);
  const auto short_at = std::ranges::find_if(
      needs.Each, [&](const Need& need) { return need.Total > *plan.Balance; });
  if (short_at == needs.Each.end()) {
    return {};
  }
  const auto i = static_cast<size_t>(short_at - needs.Each.begin());
  return Error(Figures(account, plan, needs, i, std::max(needs.Most, MostAt(plan, fees, trend))));
}

Error RefusedForFunds(const Address& account, const Rehearsed& plan, const Error& refusal,
                      const txmgr::FeeCaps& fees) {
  if (!plan.Balance || plan.Txs.empty()) {
    return refusal;
  }
  const Needs needs = Count(plan);
  return Errorf(
      "{}: {}", refusal,
      Figures(account, plan, needs, 0, std::max(needs.Most, MostAt(plan, fees, FeeTrend::kHolds))));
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
