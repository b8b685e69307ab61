/*
 * Checks transactions from their encodings to signing, fees and JSON. A typed payload is wrapped
 * in a transaction, a signer for some chain and generation produces or recovers its signature, and
 * the result is encoded, hashed or written as JSON. Deposits run through all of this as the
 * exception: they have no signature, name their sender outright and cost no gas. Copies of a
 * transaction share state, so the tests that change one take their reference values first.
 */
#include "base/keccak.h"
#include "chain/conditional.h"
#include "chain/helpers.h"
#include "chain/networks.h"
#include "chain/signer.h"
#include "crypto/signature.h"

namespace cv::chain {
namespace {

crypto::PrivateKey Key() { return Must(crypto::ToECDSA(HexToHash("0x01"))); }
Address KeyAddress() { return crypto::PubkeyToAddress(Key().Public()); }
// The payloads are given without a chain id; signing for chain 5 supplies it.
Transaction Signed(TxData tx) {
  return Must(SignTx(NewTx(std::move(tx)), NewCancunSigner(5), Key()));
}

// The blob, the commitment and the proof get different bytes, so that swapped lists would be
// noticed. Each call builds a new, equal sidecar, which is why some tests compare contents and not
// pointers.
std::shared_ptr<const BlobTxSidecar> OneBlob() {
  BlobTxSidecar sidecar;
  sidecar.Blobs.emplace_back()[7] = 1;
  sidecar.Commitments.emplace_back()[0] = 2;
  sidecar.Proofs.emplace_back()[0] = 3;
  return std::make_shared<BlobTxSidecar>(std::move(sidecar));
}

TEST(Transaction, RefusesMalformedEnvelopesAndStaysAsItWas) {
  // Type 0 may not be written as an envelope, and type 4 is unknown. The last input is a complete
  // legacy transaction, a list of nine empty items, followed by one stray byte.
  const std::pair<std::string_view, const FixedError*> cases[] = {
      {"", &ErrShortTypedTx},           {"02", &ErrShortTypedTx},
      {"00c0", &ErrTxTypeNotSupported}, {"04c0", &ErrTxTypeNotSupported},
      {"03c0", &ErrUnexpectedEOF},      {"c980808080808080808000", &rlp::ErrMoreThanOneValue},
  };
  for (const auto& [input, error] : cases) {
    // Starting from a filled transaction shows that a failed read leaves the old contents in
    // place.
    Transaction tx = NewTx(DynamicFeeTx{.Nonce = 9});
    EXPECT_THAT(tx.UnmarshalBinary(FromHex(input)), FailsWith(*error)) << input;
    EXPECT_EQ(tx.Nonce(), 9);
  }

  const auto decode = [](std::string_view hex) {
    return rlp::DecodeBytes<Transaction>(FromHex(hex));
  };
  EXPECT_THAT(decode("02"), FailsWith(ErrShortTypedTx));
  // Here a legacy transaction is wrapped in an RLP string of ten bytes. Only typed ones may be, so
  // its list header 0xc9 is taken for a type.
  EXPECT_THAT(decode("8ac9808080808080808080"), FailsWith(ErrTxTypeNotSupported));
  // The string claims 2^63 - 1 bytes while a single one follows, so it must be refused on its
  // length.
  EXPECT_THAT(decode("bf7fffffffffffffff02"), FailsWith(rlp::ErrValueTooLarge));
}

TEST(Transaction, NegativeAmountNeverGivesAHash) {
  // RLP has no form for negative numbers, so everything that needs the encoding must report the
  // error and not return a hash of something else.
  const Transaction tx = NewTx(DynamicFeeTx{.Value = -1});
  EXPECT_THAT(tx.Hash(), FailsWith(rlp::ErrNegativeBigInt));
  EXPECT_THAT(SignTx(tx, NewCancunSigner(1), Key()), FailsWith(rlp::ErrNegativeBigInt));
  EXPECT_THAT(json::Marshal(tx), FailsWith(rlp::ErrNegativeBigInt));
}

TEST(Transaction, ComputesFees) {
  const Transaction tx = NewTx(DynamicFeeTx{.GasTipCap = 3, .GasFeeCap = 10, .Gas = 7, .Value = 1});
  // The cost is the gas at its highest price plus the value: 7 * 10 + 1 = 71.
  EXPECT_EQ(tx.Cost(), 71);
  // The tip is the smaller of the tip cap 3 and what the fee cap leaves over the base fee, 10 - 8
  // = 2. With no base fee, the tip cap itself counts.
  EXPECT_THAT(tx.EffectiveGasTip(8), Gives(2));
  EXPECT_THAT(tx.EffectiveGasTip(std::nullopt), Gives(3));
  EXPECT_THAT(tx.EffectiveGasTip(12), FailsWith(ErrGasFeeCapTooLow));
  // This variant returns the shortfall, 10 - 12, where the one above reports an error.
  EXPECT_EQ(tx.EffectiveGasTipValue(12), -2);
  EXPECT_EQ(tx.EffectiveGasPrice(5), 8);
  // A base fee of 9 and a tip of 3 would make 12, but the fee cap holds the price at 10.
  EXPECT_EQ(tx.EffectiveGasPrice(9), 10);
  EXPECT_EQ(tx.EffectiveGasPrice(std::nullopt), 10);

  const Transaction legacy = NewTx(LegacyTx{.GasPrice = 9});
  EXPECT_EQ(legacy.EffectiveGasPrice(5), 9);
  // A legacy gas price serves as both caps. At base fee 8 the tips are 2 against 9 - 8 = 1; with
  // no base fee they are 3 against 9, so the order turns round.
  EXPECT_TRUE(tx.EffectiveGasTipCmp(legacy, 8) > 0);
  EXPECT_TRUE(tx.EffectiveGasTipCmp(legacy, std::nullopt) < 0);

  const Transaction deposit = NewTx(DepositTx{.Value = 4, .Gas = 100});
  // The gas of a deposit is not charged for, so only its value of 4 remains.
  EXPECT_EQ(deposit.Cost(), 4);
  EXPECT_THAT(deposit.EffectiveGasTip(12), Gives(0));
  EXPECT_EQ(deposit.RollupCostData(), RollupCostData());
  // Three blobs use 3 * 131,072 = 393,216 blob gas, at 2 each.
  EXPECT_EQ(NewTx(BlobTx{.BlobFeeCap = 2, .BlobHashes = {{}, {}, {}}}).Cost(), 2 * 393'216);
}

TEST(Transaction, DepositHasItsOwnLayout) {
  // After type 0x7e, 0xf83c opens a list of 60 bytes: 33 for the source hash, 21 for the sender,
  // and one each for the missing recipient, mint, value 3, gas 4, the system flag and the data.
  const Bytes encoded = FromHex(fmt::format("7ef83ca0{:064}94{:040}808003040105", 1, 2));
  const Transaction tx = NewTx(DepositTx{.SourceHash = HexToHash("01"),
                                         .From = HexToAddress("02"),
                                         .Mint = 0,
                                         .Value = 3,
                                         .Gas = 4,
                                         .IsSystemTransaction = true,
                                         .Data = {5}});
  EXPECT_THAT(tx.MarshalBinary(), Gives(encoded));
  EXPECT_THAT(tx.Hash(), Gives(Keccak256(encoded)));

  const Transaction read = Must(FromBinary<Transaction>(encoded));
  // A mint of 0 is encoded just like no mint, so reading gives none. The binary form has no nonce
  // either.
  EXPECT_EQ(read.Mint(), std::nullopt);
  EXPECT_EQ(read.EffectiveNonce(), std::nullopt);
  EXPECT_TRUE(read.IsSystemTx());
}

TEST(Transaction, SidecarTravelsButIsNotHashed) {
  const Transaction bare = Signed(BlobTx{.BlobHashes = Must(OneBlob()->BlobHashes())});
  // All of these are measured before the sidecar is set, because setting it changes what the
  // shared payload reports.
  const uint64_t bare_size = Must(bare.Size());
  const RollupCostData bare_cost = bare.RollupCostData();
  const Bytes bare_binary = Must(bare.MarshalBinary());
  const Hash bare_hash = Must(bare.Hash());

  // Copies share the payload, so the sidecar set through one is the other's too, and they go on
  // sharing the conditional and the rejection.
  const Transaction copy = bare;
  Transaction tx = bare;
  ASSERT_OK(tx.SetBlobTxSidecar(OneBlob()));
  tx.SetRejected();
  tx.SetConditional(std::make_shared<const TransactionConditional>());
  EXPECT_EQ(copy.BlobTxSidecar(), tx.BlobTxSidecar());
  EXPECT_TRUE(copy.Rejected());
  EXPECT_EQ(copy.Conditional(), tx.Conditional());

  // The blob takes 131,072 bytes and 4 for its length, and its list 4 more. The commitment and the
  // proof take 50 each, with their lists.
  EXPECT_EQ(OneBlob()->EncodedSize(), 131'180);
  // The extra 4 bytes are the header of the outer list that wraps the transaction together with
  // its sidecar.
  EXPECT_THAT(copy.Size(), Gives(bare_size + 131'184));
  // Data cost follows the full encoding, while the hash and the signature cover the transaction
  // without its sidecar.
  EXPECT_NE(copy.RollupCostData(), bare_cost);
  EXPECT_THAT(copy.Hash(), Gives(bare_hash));
  EXPECT_THAT(Sender(NewCancunSigner(5), copy), Gives(KeyAddress()));

  const Transaction read = Must(FromBinary<Transaction>(Must(tx.MarshalBinary())));
  EXPECT_TRUE(*read.BlobTxSidecar() == *OneBlob());
  EXPECT_THAT(read.Hash(), Gives(bare_hash));
  EXPECT_THAT(read.WithoutBlobTxSidecar().MarshalBinary(), Gives(bare_binary));
  EXPECT_THAT(KeysOf(tx), testing::EndsWith("yParity blobs commitments proofs hash"));

  EXPECT_THAT(NewTx(DynamicFeeTx()).SetBlobTxSidecar(OneBlob()),
              FailsWith("not a blob tx, type = 2"));
  // A blob with no commitment to go with it is an error, not an empty list of hashes.
  EXPECT_THAT(BlobTxSidecar{.Blobs = OneBlob()->Blobs}.BlobHashes(), Fails());
}

TEST(Signer, EachGenerationAcceptsItsOwnKindsAndOlderOnes) {
  // Both arrays run from old to new in step, so a signer accepts a kind exactly when its index is
  // not the lower one.
  const TxData kinds[] = {LegacyTx(), AccessListTx(), DynamicFeeTx(), BlobTx()};
  const SignerPtr signers[] = {NewEIP155Signer(5), NewEIP2930Signer(5), NewLondonSigner(5),
                               NewCancunSigner(5)};
  for (size_t kind = 0; kind < std::size(kinds); ++kind) {
    const Transaction tx = Signed(kinds[kind]);
    // For the legacy kind the chain id has no field of its own and must be recovered from V.
    EXPECT_EQ(tx.ChainId(), 5);
    // Newest first, so that a sender cached for one signer must not answer for an older one.
    for (size_t signer = std::size(signers); signer-- > 0;) {
      if (signer >= kind) {
        EXPECT_THAT(Sender(signers[signer], tx), Gives(KeyAddress()));
      } else {
        EXPECT_THAT(Sender(signers[signer], tx), FailsWith(ErrTxTypeNotSupported));
        EXPECT_THAT(SignTx(tx, signers[signer], Key()), FailsWith(ErrTxTypeNotSupported));
      }
    }
    // The transaction has just answered for chain 5, and that must not satisfy a signer for chain
    // 6.
    EXPECT_THAT(Sender(NewCancunSigner(6), tx),
                FailsWith("invalid chain id for signer: have 5 want 6"));
  }
}

TEST(Signer, PutsTheChainIdIntoTheVOfALegacySignature) {
  // With a chain id, V is 35 + the recovery id + twice the chain id: 35 + 1 + 2 = 38. Chain id 0
  // and Homestead use 27 + the recovery id. In the last row 35 + 255 wraps to 34, and 2 is added
  // after that.
  const std::tuple<SignerPtr, uint8_t, uint64_t> cases[] = {
      {NewEIP155Signer(1), 1, 38},
      {NewEIP155Signer(0), 1, 28},
      {HomesteadSigner(), 0, 27},
      {NewLondonSigner(1), 0xFF, 36},  // 35 + 0xFF wraps within its byte.
  };
  for (const auto& [signer, id, v] : cases) {
    Bytes signature(crypto::SignatureLength);
    // The recovery id is the last of the signature's 65 bytes.
    signature.back() = id;
    EXPECT_EQ(Must(signer->SignatureValues(Transaction(), signature)).V, v) << int(id);
  }
}

TEST(Signer, RefusesWhatCannotBeSigned) {
  const SignerPtr signer = NewCancunSigner(5);
  const Transaction deposit = NewTx(DepositTx{.From = MaxAddress});
  // The sender is taken from the deposit's own field, so no signature is needed here, while
  // hashing for signing and signing itself must fail.
  EXPECT_THAT(Sender(signer, deposit), Gives(MaxAddress));
  EXPECT_THAT(SignTx(deposit, signer, Key()), FailsWith("deposits do not have a signature"));
  EXPECT_THAT(signer->Hash(deposit), Fails());
  // An unset chain id is filled in by the signer, but one already set has to match it.
  EXPECT_THAT(SignTx(NewTx(DynamicFeeTx{.ChainID = 6}), signer, Key()),
              FailsWith(ErrInvalidChainId));
  EXPECT_THAT(Transaction().WithSignature(*signer, Bytes(64)),
              FailsWith("wrong size for signature: got 64, want 65"));
}

TEST(Signer, FollowsTheConfiguration) {
  // The block numbers are the mainnet ones at which each kind of signing began, so the new signer
  // must already apply at the boundary itself. Cancun depends on the time, not the number.
  const std::tuple<uint64_t, uint64_t, SignerPtr> cases[] = {
      {0, 0, FrontierSigner()},
      {1'150'000, 0, HomesteadSigner()},
      {2'675'000, 0, NewEIP155Signer(1)},
      {12'244'000, 0, NewEIP2930Signer(1)},
      {12'965'000, 0, NewLondonSigner(1)},
      {12'965'000, 1'710'338'135, NewCancunSigner(1)},
  };
  for (const auto& [number, time, signer] : cases) {
    EXPECT_TRUE(MakeSigner(MainnetChainConfig(), number, time)->Equal(*signer)) << number;
  }

  ChainConfig rollup = CorvaneTestConfig();
  rollup.CancunTime = 0;
  // Cancun is active from time 0, yet a rollup stays with the London signer, which refuses blob
  // transactions.
  EXPECT_TRUE(MakeSigner(rollup, 0, 0)->Equal(*NewLondonSigner(1337)));
  // With no chain id there is nothing to protect a signature with, so Homestead is the newest
  // signer possible.
  EXPECT_TRUE(LatestSignerForChainID(std::nullopt)->Equal(*HomesteadSigner()));
}

TEST(TransactionJSON, WritesTheKeysOfEachKind) {
  EXPECT_EQ(
      KeysOf(NewTx(LegacyTx{.V = 27})),
      "type nonce to? gas gasPrice maxPriorityFeePerGas? maxFeePerGas? value input v r s hash");
  EXPECT_EQ(KeysOf(NewTx(DynamicFeeTx())),
            "type chainId nonce to? gas gasPrice? maxPriorityFeePerGas maxFeePerGas value input "
            "accessList v r s yParity hash");
  EXPECT_EQ(
      KeysOf(NewTx(DepositTx())),
      "type nonce? to? gas gasPrice? maxPriorityFeePerGas? maxFeePerGas? value input v? r? s? "
      "sourceHash from isSystemTx hash");
}

TEST(TransactionJSON, NamesTheFirstFault) {
  const Transaction legacy = Signed(LegacyTx());
  const Transaction dynamic = Signed(DynamicFeeTx());
  const Transaction blob = Signed(BlobTx());
  const Transaction deposit = NewTx(DepositTx());
  // Each case appends its change to valid JSON, so the named fault comes from that change. In the
  // first one two fields are missing, and the one checked first, gas, must be named.
  const std::tuple<Transaction, std::string_view, std::string_view> cases[] = {
      {legacy, R"("gas":null,"r":null)", "missing required field 'gas' in transaction"},
      {legacy, R"("v":null)", "missing required field 'v' in transaction"},
      {legacy, R"("r":"0x0")", "invalid transaction v, r, s values"},
      {dynamic, R"("gas":null)", "missing required field 'gas' for txdata"},
      {dynamic, R"("type":"0x4")", "transaction type not supported"},
      {dynamic, R"("type":"0x102")", "transaction type not supported"},
      {dynamic, R"("yParity":"0x2")", "'yParity' field must be 0 or 1"},
      {dynamic, R"("yParity":"0x10000000000000000")", "'yParity' field must be 0 or 1"},
      {dynamic, R"("yParity":"0x1","v":"0x0")", "'v' and 'yParity' fields do not match"},
      {dynamic, R"("yParity":null,"v":null)", "missing 'yParity' or 'v' field in transaction"},
      {dynamic, R"("yParity":null,"v":"0x25")", ErrUnexpectedProtection.String()},
      {dynamic, R"("yParity":null,"v":"0x1b")", "invalid transaction v, r, s values"},
      {blob, R"("to":null)", "missing required field 'to' in transaction"},
      {blob, R"("gas":"0x1")", "missing required field 'blobVersionedHashes' in transaction"},
      {deposit, R"("accessList":[])", "unexpected field(s) in deposit transaction"},
      {deposit, R"("gasPrice":"0x1")", "deposit transaction GasPrice must be 0"},
      {deposit, R"("v":"0x1")", "deposit transaction signature must be 0 or unset"},
      {deposit, R"("from":null)", "missing required field 'from' in transaction"},
  };
  for (const auto& [tx, changes, message] : cases) {
    EXPECT_THAT(ReadChanged(tx, changes), FailsWith(message)) << changes;
  }
}

TEST(TransactionJSON, DepositWithANonceKeepsItsFields) {
  const Transaction plain = NewTx(DepositTx{.SourceHash = MaxHash, .Mint = 7});
  // A zero gas price and a zero v are tolerated on a deposit, and the nonce is kept beside the
  // payload.
  const Transaction read = Must(ReadChanged(plain, R"("nonce":"0x5","gasPrice":"0x0","v":"0x0")"));
  const Transaction again = Must(json::Unmarshal<Transaction>(Must(json::Marshal(read))));

  // The effective nonce survives writing and reading, while the payload's own stays 0. The hash is
  // unchanged because the nonce is not part of the encoding.
  EXPECT_EQ(again.EffectiveNonce(), 5);
  EXPECT_EQ(again.Nonce(), 0);
  EXPECT_EQ(again.SourceHash(), MaxHash);
  EXPECT_EQ(again.Mint(), BigInt(7));
  EXPECT_THAT(again.Hash(), Gives(Must(plain.Hash())));
}

}  // namespace
}  // namespace cv::chain
