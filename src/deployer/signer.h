#pragma once

#include "accounts/signer_fn.h"
#include "base/context.h"
#include "chain/transaction.h"
#include "crypto/keys.h"

namespace cv::deployer {

/// Reads a key as operators give it: 64 hex digits, with or without a lower-case "0x".
Result<crypto::PrivateKey> ParsePrivateKey(std::string_view text);

/// Signs for the key's own address on one chain. Any thread may call it.
accounts::SignerFn PrivateKeySignerFn(const crypto::PrivateKey& key, const BigInt& chain_id);

using SignerFn = std::function<Result<chain::Transaction>(const Context&, const Address& from,
                                                          const chain::Transaction&)>;

/// The result ignores its context.
SignerFn SignerFnFromBind(accounts::SignerFn sign);

}  // namespace cv::deployer
