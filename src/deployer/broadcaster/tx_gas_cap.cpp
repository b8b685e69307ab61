#include "deployer/broadcaster/tx_gas_cap.h"

#include "deployer/broadcaster/gas.h"
#include "deployer/l1_node.h"
#include "deployer/signer.h"
#include "net/eth/calls.h"
#include "net/rpc/errors.h"

namespace cv::deployer {
namespace {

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

/// Sends a transaction of the probe, again as a read is asked again while the node is busy: it can
/// never be mined, so a second copy costs nothing.
Status Send(const Context& context, eth::Backend& node, const chain::Transaction& tx) {
  return retry::WithBackoff(context, eth::kReadBackoff, eth::TransientFailures(context),
                            [&] { return node.SendTransaction(ForRequest(context), tx); });
}

}  // namespace

Result<std::optional<uint64_t>> ProbeTxGasCap(const Context& context, eth::Backend& node,
                                              const BigInt& chain_id, const chain::Header& latest) {
  if (latest.GasLimit <= kCappedTxGas) {
    return std::nullopt;
  }

  // The account holds nothing, so that no node could ever mine what it takes.
  const crypto::PrivateKey key = CV_TRY(crypto::GenerateKey());
  const Address nobody = crypto::PubkeyToAddress(key.Public());
  const SignerFn sign = SignerFnFromBind(PrivateKeySignerFn(key, chain_id));
  const BigInt base_fee = latest.BaseFee.value_or(BigInt(0));

  // A node checks a transaction's rules in an order of its own. One that looks at the funds first
  // refuses both of a pair that offers a fee for that, so a second pair offers none, which even an
  // empty account can pay: it is refused for its fee, or for its gas.
  for (const BigInt& tip : {BigInt(kGwei), BigInt(0)}) {
    std::string kinds[2];
    for (const uint64_t gas : {kCappedTxGas, kCappedTxGas + 1}) {
      const chain::Transaction tx = CV_TRY(sign(
          context, nobody,
          chain::NewTx(chain::DynamicFeeTx{.ChainID = chain_id,
                                           .GasTipCap = tip,
                                           .GasFeeCap = tip == 0 ? BigInt(0) : 2 * base_fee + tip,
                                           .Gas = gas,
                                           .To = nobody})));
      kinds[gas - kCappedTxGas] =
          CV_TRY(KindOfAnswer(Send(context, node, tx)),
                 "failed to learn whether the node caps the gas of one transaction");
    }
    if (kinds[0] != kinds[1]) {
      return kCappedTxGas;
    }
  }
  return std::nullopt;
}

}  // namespace cv::deployer
