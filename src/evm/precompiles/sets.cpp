/*
 * Builds a map from address to built-in contract for a family of forks, and picks the one that a
 * chain's rules call for. One list of rows pairs addresses with a price function and a run
 * function. MakeSet filters that list for a family, SetOf keeps the result in a static, and
 * ActiveSet chooses among the sets. The maps point into the static rows, so the rows must outlive
 * them and never move.
 */
#include "evm/precompiles/sets.h"

#include "chain/config.h"
#include "evm/precompiles/builtins.h"

namespace cv::evm {
namespace {

using namespace precompiles;

/// The families of forks that share a set. The rollup's two go on from Cancun, not from Prague.
enum Family { kHomestead, kByzantium, kIstanbul, kBerlin, kCancun, kVostel, kLumbra, kPrague };

// Adapts two plain functions to the virtual interface, so that a row of the table is enough to
// define a contract. Neither pointer may be null, since both are called unchecked.
class Builtin final : public PrecompiledContract {
 public:
  Builtin(uint64_t (*price)(ByteView), Outcome (*run)(ByteView)) : price_(price), run_(run) {}

  uint64_t RequiredGas(ByteView input) const override { return price_(input); }
  Outcome Run(ByteView input) const override { return run_(input); }

 private:
  uint64_t (*price_)(ByteView);
  Outcome (*run_)(ByteView);
};

template <uint64_t Gas>
uint64_t Flat(ByteView /*input*/) {
  return Gas;
}

/// A word that is begun counts.
template <uint64_t Base, uint64_t Each>
uint64_t PerWord(ByteView input) {
  // PerWord<60, 12> asks 60 + 12 * 2 = 84 for 33 bytes, and just the 60 for empty input.
  return Base + Each * ((input.size() + kWordSize - 1) / kWordSize);
}

/// Only whole pairs count.
template <uint64_t Base, uint64_t Each, size_t PairSize>
uint64_t PerPair(ByteView input) {
  return Base + Each * (input.size() / PairSize);
}

struct Row {
  Family Since;
  uint16_t Number;
  Builtin Contract;
};

/// A later row replaces an earlier one at the same address.
std::span<const Row> Rows() {
  static const Row rows[] = {
      {kHomestead, 0x01, {Flat<3000>, Ecrecover}},
      {kHomestead, 0x02, {PerWord<60, 12>, Sha256Hash}},
      {kHomestead, 0x03, {PerWord<600, 120>, Ripemd160Hash}},
      {kHomestead, 0x04, {PerWord<15, 3>, DataCopy}},
      {kByzantium, 0x05, {ModExpGasEIP198, BigModExp}},
      {kByzantium, 0x06, {Flat<500>, Bn256Add}},
      {kByzantium, 0x07, {Flat<40000>, Bn256ScalarMul}},
      {kByzantium, 0x08, {PerPair<100000, 80000, kBn256PairSize>, Bn256Pairing}},
      {kIstanbul, 0x06, {Flat<150>, Bn256Add}},
      {kIstanbul, 0x07, {Flat<6000>, Bn256ScalarMul}},
      {kIstanbul, 0x08, {PerPair<45000, 34000, kBn256PairSize>, Bn256Pairing}},
      {kIstanbul, 0x09, {Blake2FGas, Blake2F}},
      {kBerlin, 0x05, {ModExpGasEIP2565, BigModExp}},
      {kCancun, 0x0a, {Flat<50000>, KZGPointEvaluation}},
      {kVostel, 0x0100, {Flat<3450>, P256Verify}},
      {kLumbra, 0x08, {PerPair<45000, 34000, kBn256PairSize>, Bn256PairingLumbra}},
      {kPrague, 0x0b, {Flat<500>, Bls12381G1::Add}},
      {kPrague, 0x0c, {Bls12381G1::MulGas, Bls12381G1::Mul}},
      {kPrague, 0x0d, {Bls12381G1::MultiExpGas, Bls12381G1::MultiExp}},
      {kPrague, 0x0e, {Flat<800>, Bls12381G2::Add}},
      {kPrague, 0x0f, {Bls12381G2::MulGas, Bls12381G2::Mul}},
      {kPrague, 0x10, {Bls12381G2::MultiExpGas, Bls12381G2::MultiExp}},
      {kPrague, 0x11, {PerPair<65000, 43000, kBls12381PairSize>, Bls12381Pairing}},
      {kPrague, 0x12, {Flat<5500>, Bls12381G1::Map}},
      {kPrague, 0x13, {Flat<75000>, Bls12381G2::Map}},
  };
  return rows;
}

struct Set {
  PrecompiledContracts Contracts;
  std::vector<Address> Addresses;
};

Set MakeSet(Family family) {
  // A family inherits the rows of those before it in the enum, so Lumbra also gets Vostel's.
  // Prague stands behind both but must not take their rows, such as 0x0100; it inherits up to
  // Cancun and adds its own.
  const Family heir_of = family == kPrague ? kCancun : family;

  Set set;
  for (const Row& row : Rows()) {
    const Address address = BytesToAddress(U256(row.Number).Bytes32());
    // The insertion comes second in the condition, so a skipped row never reaches the map. It
    // yields true only for a new address: for Berlin, the second row of 0x05 replaces the contract
    // but does not list the address twice.
    if ((row.Since <= heir_of || row.Since == family) &&
        set.Contracts.insert_or_assign(address, &row.Contract).second) {
      set.Addresses.push_back(address);
    }
  }
  return set;
}

template <Family Which>
const Set& SetOf() {
  // One static for each family, built on the first call. It is never destroyed before the program
  // ends, which keeps the references and spans handed out valid.
  static const Set set = MakeSet(Which);
  return set;
}

const Set& ActiveSet(const chain::Rules& rules, bool prague) {
  const std::pair<bool, const Set& (*)()> choices[] = {
      {rules.IsCorvaneLumbra, SetOf<kLumbra>},
      {rules.IsCorvaneVostel, SetOf<kVostel>},
      {prague, SetOf<kPrague>},
      {rules.IsCancun, SetOf<kCancun>},
      {rules.IsBerlin, SetOf<kBerlin>},
      {rules.IsIstanbul, SetOf<kIstanbul>},
      {rules.IsByzantium, SetOf<kByzantium>},
  };
  // The first active flag decides, so the order is a ranking: the rollup's flags win over Prague
  // and Cancun even where those are set as well.
  for (const auto& [active, set] : choices) {
    if (active) {
      return set();
    }
  }
  return SetOf<kHomestead>();
}

}  // namespace

const PrecompiledContracts& ActivePrecompiledContracts(const chain::Rules& rules) {
  return ActiveSet(rules, rules.IsPrague || rules.IsVerkle).Contracts;
}

std::span<const Address> ActivePrecompiles(const chain::Rules& rules) {
  return ActiveSet(rules, rules.IsPrague).Addresses;
}

}  // namespace cv::evm
