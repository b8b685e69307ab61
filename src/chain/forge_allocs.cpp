#include "chain/forge_allocs.h"

#include "base/json/decode.h"

namespace cv::chain {
namespace {

struct ForgeAccount {
  U256 Balance;
  uint64_t Nonce = 0;
  Bytes Code;
  absl::btree_map<Hash, Hash> Storage;
};

// The writer gives an account without a balance as null, so that reads like a missing balance.
CV_RECORD(ForgeAccount, CV_CAMEL_FIELD(Balance).SkipNull(), CV_CAMEL_FIELD(Nonce).As<HexForm>(),
          CV_CAMEL_FIELD(Code), CV_CAMEL_FIELD(Storage));

}  // namespace

Status ForgeAllocs::UnmarshalJSON(const json::Value& value) {
  using Document = std::map<Address, ForgeAccount>;
  Document document = CV_TRY(json::Decode<Document>(value));

  Accounts.clear();
  for (auto& [address, read] : document) {
    Account& account = Accounts.try_emplace(Accounts.end(), address)->second;
    account.Balance = BigInt(read.Balance);
    account.Nonce = read.Nonce;
    account.Code = std::move(read.Code);
    account.Storage.swap(read.Storage);
  }
  return {};
}

}  // namespace cv::chain
