#pragma once

#include "chain/transaction.h"
#include "crypto/keys.h"

namespace cv::chain {

struct ChainConfig;

inline constexpr FixedError ErrInvalidChainId{"invalid chain id for signer"};
inline constexpr FixedError ErrDepositSignature{"deposits do not have a signature"};

/// How transactions are signed on one chain under one generation of rules. Immutable.
class Signer {
 public:
  virtual ~Signer() = default;

  /// Absent for rules without replay protection.
  virtual std::optional<BigInt> ChainID() const = 0;

  /// Whether a sender that `other` recovered holds for this signer too.
  virtual bool Equal(const Signer& other) const = 0;

  /// The digest to sign. A deposit has none.
  virtual Result<cv::Hash> Hash(const Transaction& tx) const = 0;

  /// Recovers the sender afresh. Most callers want the free function, which remembers it.
  virtual Result<Address> Sender(const Transaction& tx) const = 0;

  /// What `tx` stores for a signature of 65 bytes: R, S and the recovery id.
  virtual Result<TxSignature> SignatureValues(const Transaction& tx, ByteView signature) const = 0;
};

using SignerPtr = std::shared_ptr<const Signer>;

// Each generation accepts all that the one before it does, except that Homestead refuses a high S.

SignerPtr FrontierSigner();
SignerPtr HomesteadSigner();
SignerPtr NewEIP155Signer(const BigInt& chain_id);
SignerPtr NewEIP2930Signer(const BigInt& chain_id);
SignerPtr NewLondonSigner(const BigInt& chain_id);
SignerPtr NewCancunSigner(const BigInt& chain_id);

/// The newest signer, or Homestead's if there is no chain id.
SignerPtr LatestSignerForChainID(const std::optional<BigInt>& chain_id);

/// The signer for a block. That of a rollup never accepts blob transactions.
SignerPtr MakeSigner(const ChainConfig& config, const BigInt& block_number, uint64_t block_time);

Result<Transaction> SignTx(const Transaction& tx, const SignerPtr& signer,
                           const crypto::PrivateKey& key);

/// The sender, which `tx` and its copies remember for as long as equal signers ask.
Result<Address> Sender(const SignerPtr& signer, const Transaction& tx);

}  // namespace cv::chain
