/*
 * Fills a `ForgeAllocs` from a state or from Forge's JSON. `FromState` has the dump hand each
 * account to a `Collector`, while `UnmarshalJSON` decodes the whole document into `ForgeAccount`
 * records and then converts them.
 */
#include "script/forge/allocs.h"

#include "base/json/decode.h"
#include "state/dump.h"

namespace cv::script {
namespace {

struct ForgeAccount {
  U256 Balance;
  uint64_t Nonce = 0;
  Bytes Code;
  absl::btree_map<Hash, Hash> Storage;
};

// The writer gives an account without a balance as null, so that reads like a missing balance.
CV_RECORD(ForgeAccount, CV_FIELD(Balance, "balance").SkipNull(),
          CV_FIELD(Nonce, "nonce").As<HexForm>(), CV_FIELD(Code, "code"),
          CV_FIELD(Storage, "storage"));

class Collector final : public state::DumpCollector {
 public:
  void OnRoot(const Hash&) override {}

  void OnAccount(state::DumpAccount dumped) override {
    // The address may be dereferenced unchecked because `FromState` asks the dump for accounts
    // with a known address only.
    Allocs.Accounts[*dumped.Address] = {
        .Code = CopyBytes(dumped.Code),
        .Storage = std::move(dumped.Storage),
        .Balance = BigInt(dumped.Balance),
        .Nonce = dumped.Nonce,
    };
  }

  ForgeAllocs Allocs;
};

}  // namespace

Result<ForgeAllocs> ForgeAllocs::FromState(const state::StateDB& state) {
  Collector collector;
  CV_TRY(state::DumpToCollector(state, collector, {.OnlyWithAddresses = true}));
  return std::move(collector.Allocs);
}

Status ForgeAllocs::UnmarshalJSON(const json::Value& value) {
  using Document = std::map<Address, ForgeAccount>;
  Document document = CV_TRY(json::Decode<Document>(value));

  // The old accounts may go only now, after the decoding, which is the one step here that can
  // fail.
  Accounts.clear();
  for (auto& [address, read] : document) {
    // The document is sorted by address, so each account belongs behind those already added, and
    // the end is the right hint.
    chain::Account& account = Accounts.try_emplace(Accounts.end(), address)->second;
    account.Balance = BigInt(read.Balance);
    account.Nonce = read.Nonce;
    account.Code = std::move(read.Code);
    account.Storage.swap(read.Storage);
  }
  return {};
}

}  // namespace cv::script
