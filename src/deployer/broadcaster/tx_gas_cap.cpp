#include "deployer/broadcaster/tx_gas_cap.h"

#include "deployer/broadcaster/gas.h"
#include "deployer/l1_reader.h"
#include "deployer/signer.h"
#include "net/eth/calls.h"
#include "net/rpc/errors.h"

namespace cv::deployer {
namespace {

/// What one pair of the probe offers to pay. Neither can ever be mined, whatever the base fee: the
/// first costs more than an empty account holds, which a node judges by its state; the second costs
/// nothing, for a node that looks at the funds before the gas, and so offers a tip above its fee
/// cap, which no block takes (nor, where the base fee is more than nothing, a fee cap below it).
struct Offer {
  BigInt Tip;
  BigInt FeeCap;
};

std::array<Offer, 2> OffersAt(const BigInt& base_fee) {
  return {Offer{.Tip = BigInt(kGwei), .FeeCap = 2 * base_fee + kGwei},
          Offer{.Tip = BigInt(1), .FeeCap = BigInt(0)}};
}

/// What became of one transaction of the probe: the node's refusal without the figures in it,
/// which tell of the transaction rather than of the rule that it broke. The same for any two
/// refusals of one kind, and empty for a transaction that the node took.
Result<std::string> KindOfAnswer(const Status& answer) {
  if (answer) {
    return std::string();
  }
  const auto* refusal = answer.error().As<rpc::JSONError>();
  if (refusal == nullptr) {
    return answer.error();
  }
  std::string kind = fmt::format("{}:", refusal->Code);
  const std::string_view message = refusal->Message;
  for (size_t i = 0; i < message.size();) {
    if (std::isdigit(static_cast<unsigned char>(message[i])) != 0) {
      kind += '#';
      while (i < message.size() && std::isalnum(static_cast<unsigned char>(message[i])) != 0) {
        ++i;
      }
    } else {
      kind += message[i++];
    }
  }
  return kind;
}

/// Signs a transaction of the probe with a key of its own and sends it, again as a read is asked
/// again while the node is busy: it can never be mined, so a second copy costs nothing. No two
/// share a sender, so a node that keeps what it can't mine judges each by itself, and never as the
/// replacement of another.
Result<std::string> Answer(const Context& context, eth::Backend& node, const BigInt& chain_id,
                           const Offer& offer, uint64_t gas) {
  const crypto::PrivateKey key = CV_TRY(crypto::GenerateKey());
  const Address nobody = crypto::PubkeyToAddress(key.Public());
  const chain::Transaction tx = CV_TRY(SignerFnFromBind(PrivateKeySignerFn(key, chain_id))(
      context, nobody,
      chain::NewTx(chain::DynamicFeeTx{.ChainID = chain_id,
                                       .GasTipCap = offer.Tip,
                                       .GasFeeCap = offer.FeeCap,
                                       .Gas = gas,
                                       .To = nobody})));
  return KindOfAnswer(
      retry::WithBackoff(context, eth::kReadBackoff, eth::TransientFailures(context),
                         [&] { return node.SendTransaction(ForRequest(context), tx); }));
}

/// Code that puts 1 on the stack, applies `op` to it and returns the word that results.
Bytes Applying(uint8_t op) {
  constexpr uint8_t kPush1 = 0x60;
  constexpr uint8_t kMstore = 0x52;
  constexpr uint8_t kReturn = 0xf3;
  return {kPush1, 1, op, kPush1, 0, kMstore, kPush1, 32, kPush1, 0, kReturn};
}

/// Runs `code` as the creation of a contract, which needs no account and changes nothing.
Result<Bytes> Run(const Context& context, eth::Backend& node, Bytes code) {
  // Little gas, which a node that caps the gas of a call as that of a transaction also takes.
  constexpr uint64_t kGas = 100'000;
  return node.CallContract(ForRequest(context), {.Gas = kGas, .Data = std::move(code)},
                           eth::kLatest);
}

}  // namespace

Result<TxGasCap> ProbeTxGasCap(const Context& context, eth::Backend& node, const BigInt& chain_id,
                               const chain::Header& latest) {
  if (latest.GasLimit <= kCappedTxGas) {
    return TxGasCap{};
  }

  // A node checks a transaction's rules in an order of its own, and a pair tells of the cap only if
  // the node looks at it before the rule that both of the pair break.
  std::vector<std::string> kinds;
  for (const Offer& offer : OffersAt(latest.BaseFee.value_or(BigInt(0)))) {
    std::string pair[2];
    for (const uint64_t gas : {kCappedTxGas, kCappedTxGas + 1}) {
      pair[gas - kCappedTxGas] =
          CV_TRY(Answer(context, node, chain_id, offer, gas),
                 "failed to learn whether the node caps the gas of one transaction");
    }
    if (pair[0] != pair[1]) {
      return TxGasCap{.Cap = kCappedTxGas, .LearnedBy = TxGasCap::Basis::kAnswers};
    }
    kinds.push_back(pair[0]);
  }

  // A node that judged the pairs by the rules that they break, and never by their gas, doesn't cap
  // it. One that answers all alike, as one that passes on whatever it is given does, tells nothing.
  if (kinds[0] != kinds[1]) {
    return TxGasCap{.LearnedBy = TxGasCap::Basis::kAnswers};
  }
  const bool osaka = CV_TRY(RunsOsaka(context, node),
                            "failed to learn whether the node caps the gas of one transaction");
  return TxGasCap{.Cap = osaka ? std::optional(kCappedTxGas) : std::nullopt,
                  .LearnedBy = TxGasCap::Basis::kFork};
}

Result<bool> RunsOsaka(const Context& context, eth::Backend& node) {
  constexpr uint8_t kNot = 0x19;
  constexpr uint8_t kCountLeadingZeros = 0x1e;

  // The same code with an instruction of every fork first, so that a node that can't run code
  // isn't taken for one of a fork before Osaka.
  Bytes not_one(32, 0xff);
  not_one.back() = 0xfe;
  const Bytes control =
      CV_TRY(Run(context, node, Applying(kNot)), "failed to learn which fork the node runs");
  if (control != not_one) {
    return Errorf("failed to learn which fork the node runs: it computed NOT 1 as {}",
                  hex::Encode(control));
  }

  const Result<Bytes> count = Run(context, node, Applying(kCountLeadingZeros));
  if (!count) {
    if (count.error().As<rpc::JSONError>() != nullptr) {
      return false;
    }
    return count.error().Wrap("failed to learn which fork the node runs");
  }
  Bytes leading_zeros_of_one(32, 0);
  leading_zeros_of_one.back() = 255;
  if (*count != leading_zeros_of_one) {
    return Errorf(
        "failed to learn which fork the node runs: it counted the leading zeros of 1 as {}",
        hex::Encode(*count));
  }
  return true;
}

}  // namespace cv::deployer
