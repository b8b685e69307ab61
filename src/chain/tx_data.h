#pragma once

#include <memory>
#include <optional>
#include <variant>

#include "chain/access_list.h"
#include "chain/sidecar.h"

// What each kind of transaction holds. Amounts are in wei; no recipient means a contract creation.
namespace cv::chain {

inline constexpr uint8_t LegacyTxType = 0;
inline constexpr uint8_t AccessListTxType = 1;
inline constexpr uint8_t DynamicFeeTxType = 2;
inline constexpr uint8_t BlobTxType = 3;
inline constexpr uint8_t DepositTxType = 0x7E;

inline constexpr FixedError ErrTxTypeNotSupported{"transaction type not supported"};

struct LegacyTx {
  static constexpr uint8_t kType = LegacyTxType;

  uint64_t Nonce = 0;
  BigInt GasPrice;
  uint64_t Gas = 0;
  std::optional<Address> To;
  BigInt Value;
  Bytes Data;
  BigInt V;  ///< The recovery id plus 27 or, by EIP-155, plus 35 and twice the chain id.
  BigInt R;
  BigInt S;
};

CV_RECORD(LegacyTx, CV_FIELD(Nonce), CV_FIELD(GasPrice), CV_FIELD(Gas), CV_FIELD(To).RLPNil(),
          CV_FIELD(Value), CV_FIELD(Data), CV_FIELD(V), CV_FIELD(R), CV_FIELD(S));

/// Whether the V of a legacy transaction holds a chain id.
bool IsProtectedV(const BigInt& v);

/// The chain id in the V of a legacy transaction; zero for 27 and 28.
BigInt DeriveChainId(const BigInt& v);

/// EIP-2930. From this kind on, V is the bare recovery id.
struct AccessListTx {
  static constexpr uint8_t kType = AccessListTxType;

  BigInt ChainID;
  uint64_t Nonce = 0;
  BigInt GasPrice;
  uint64_t Gas = 0;
  std::optional<Address> To;
  BigInt Value;
  Bytes Data;
  chain::AccessList AccessList;
  BigInt V;
  BigInt R;
  BigInt S;
};

CV_RECORD(AccessListTx, CV_FIELD(ChainID), CV_FIELD(Nonce), CV_FIELD(GasPrice), CV_FIELD(Gas),
          CV_FIELD(To).RLPNil(), CV_FIELD(Value), CV_FIELD(Data), CV_FIELD(AccessList), CV_FIELD(V),
          CV_FIELD(R), CV_FIELD(S));

/// EIP-1559.
struct DynamicFeeTx {
  static constexpr uint8_t kType = DynamicFeeTxType;

  BigInt ChainID;
  uint64_t Nonce = 0;
  BigInt GasTipCap;
  BigInt GasFeeCap;
  uint64_t Gas = 0;
  std::optional<Address> To;
  BigInt Value;
  Bytes Data;
  chain::AccessList AccessList;
  BigInt V;
  BigInt R;
  BigInt S;
};

CV_RECORD(DynamicFeeTx, CV_FIELD(ChainID), CV_FIELD(Nonce), CV_FIELD(GasTipCap),
          CV_FIELD(GasFeeCap), CV_FIELD(Gas), CV_FIELD(To).RLPNil(), CV_FIELD(Value),
          CV_FIELD(Data), CV_FIELD(AccessList), CV_FIELD(V), CV_FIELD(R), CV_FIELD(S));

/// EIP-4844. It cannot create a contract.
struct BlobTx {
  static constexpr uint8_t kType = BlobTxType;

  U256 ChainID;
  uint64_t Nonce = 0;
  U256 GasTipCap;
  U256 GasFeeCap;
  uint64_t Gas = 0;
  Address To;
  U256 Value;
  Bytes Data;
  chain::AccessList AccessList;
  U256 BlobFeeCap;
  std::vector<Hash> BlobHashes;
  std::shared_ptr<const BlobTxSidecar> Sidecar;  ///< May be null. Neither hashed nor signed.
  U256 V;
  U256 R;
  U256 S;
};

CV_RECORD(BlobTx, CV_FIELD(ChainID), CV_FIELD(Nonce), CV_FIELD(GasTipCap), CV_FIELD(GasFeeCap),
          CV_FIELD(Gas), CV_FIELD(To), CV_FIELD(Value), CV_FIELD(Data), CV_FIELD(AccessList),
          CV_FIELD(BlobFeeCap), CV_FIELD(BlobHashes), CV_FIELD(V), CV_FIELD(R), CV_FIELD(S));

/// A rollup transaction that derives from L1. It has no signature and pays no fee.
struct DepositTx {
  static constexpr uint8_t kType = DepositTxType;

  Hash SourceHash;
  Address From;
  std::optional<Address> To;
  std::optional<BigInt> Mint;  ///< RLP cannot tell zero from absent, and reads both as absent.
  BigInt Value;
  uint64_t Gas = 0;
  bool IsSystemTransaction = false;
  Bytes Data;
};

CV_RECORD(DepositTx, CV_FIELD(SourceHash), CV_FIELD(From), CV_FIELD(To).RLPNil(),
          CV_FIELD(Mint).RLPNil(), CV_FIELD(Value), CV_FIELD(Gas), CV_FIELD(IsSystemTransaction),
          CV_FIELD(Data));

using TxData = std::variant<LegacyTx, AccessListTx, DynamicFeeTx, BlobTx, DepositTx>;

}  // namespace cv::chain
