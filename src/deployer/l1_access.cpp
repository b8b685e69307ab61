#include "deployer/l1_access.h"

namespace cv::deployer {

Broadcaster& L1Access::Broadcaster() const {
  // It keeps nothing, so one serves every run.
  static DiscardBroadcaster discard;
  return Live ? static_cast<deployer::Broadcaster&>(*Live) : discard;
}

L1Access GenesisL1Access() {
  return {.Deployer = HexToAddress("0x0100000000000000000000000000000000000000")};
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
      .Context = context,
  };
  std::unique_ptr<KeyedBroadcaster> live =
      CV_TRY(KeyedBroadcaster::New(options), "failed to create broadcaster");
  return L1Access{
      .Client = node.Client,
      .Live = std::move(live),
      .Deployer = deployer,
      .StartingNonce = nonce,
  };
}

}  // namespace cv::deployer
