/*
 * Turns an operator's text into a key, a key into a signing function for one chain, and such a
 * function into the form that also takes a context.
 */
#include "deployer/signer.h"

#include "chain/signer.h"

namespace cv::deployer {

Result<crypto::PrivateKey> ParsePrivateKey(std::string_view text) {
  // Only one lower-case prefix is removed: `0xab` gives `ab`, while `0Xab` is passed on whole.
  const std::string_view digits = text.starts_with("0x") ? text.substr(2) : text;
  return crypto::HexToECDSA(digits).map_error(Wrap("failed to parse private key"));
}

accounts::SignerFn PrivateKeySignerFn(const crypto::PrivateKey& key, const BigInt& chain_id) {
  const Address owner = crypto::PubkeyToAddress(key.Public());
  const chain::SignerPtr signer = chain::LatestSignerForChainID(chain_id);

  return [=](const Address& from, const chain::Transaction& tx) -> Result<chain::Transaction> {
    // Without this check, a transaction meant for another `from` would come back signed by
    // `owner`.
    if (from != owner) {
      return accounts::ErrNotAuthorized;
    }
    return chain::SignTx(tx, signer, key);
  };
}

SignerFn SignerFnFromBind(accounts::SignerFn sign) {
  return [sign = std::move(sign)](const Context&, const Address& from,
                                  const chain::Transaction& tx) { return sign(from, tx); };
}

}  // namespace cv::deployer
