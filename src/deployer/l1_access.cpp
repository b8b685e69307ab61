#include "deployer/l1_access.h"

#include "deployer/broadcaster/keyed.h"
#include "deployer/broadcaster/landed.h"

namespace cv::deployer {

L1Access GenesisL1Access() {
  return {
      .Broadcaster = std::make_unique<DiscardBroadcaster>(),
      .Deployer = HexToAddress("0x0100000000000000000000000000000000000000"),
  };
}

Result<L1Access> LiveL1Access(const Context& context, const L1Node& node,
                              const crypto::PrivateKey& key, const BigInt& chain_id,
                              const log::Logger& logger) {
  const Address deployer = crypto::PubkeyToAddress(key.Public());
  auto account = std::make_shared<Account>(node.Client, deployer);
  const uint64_t nonce = CV_TRY(account->Count(context), "failed to get starting nonce");
  // The scripts' transactions are made from that count, and would go out at others after it moved.
  const KeyedBroadcasterOpts options = {
      .Logger = logger,
      .ChainID = chain_id,
      .Client = node.Client,
      .Signer = SignerFnFromBind(PrivateKeySignerFn(key, node.ChainID)),
      .From = deployer,
      .FirstNonce = nonce,
      .Account = std::move(account),
  };
  auto keyed = CV_TRY(NewKeyedBroadcaster(options), "failed to create broadcaster");
  auto broadcaster =
      std::make_unique<SkipLandedBroadcaster>(context, logger, node.Client, std::move(keyed));
  return L1Access{node.Client, std::move(broadcaster), deployer, nonce};
}

}  // namespace cv::deployer
