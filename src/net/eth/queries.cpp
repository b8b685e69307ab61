/*
 * Turns block selectors, log filters, account overrides and simulated blocks into the JSON a node
 * is asked with. Both bounds of a filter's range go through one conversion to a hex number or a
 * tag. A simulated block passes its overrides through the encoder of `StateOverrides`, so repeated
 * accounts are merged there too.
 */
#include "net/eth/queries.h"

#include "base/hex.h"
#include "base/json/encode.h"
#include "chain/block_number.h"

namespace cv::eth {
namespace {

template <class List>
void EncodeOrNull(json::Writer& writer, const List& list) {
  list.empty() ? writer.WriteNull() : json::Encode(writer, list);
}

}  // namespace

std::string ToBlockNumArg(const BlockArg& number) {
  if (!number) {
    return chain::LatestBlockNumber.String();
  }
  if (number->Sign() >= 0) {
    return hex::EncodeBig(*number);
  }
  // A negative number too large for int64 has no tag; it becomes a text that names the value
  // rather than being cut down to some other block.
  return number->IsInt64() ? chain::BlockNumber(number->Int64()).String()
                           : fmt::format("<invalid {}>", *number);
}

void FilterQuery::MarshalJSON(json::Writer& writer) const {
  if (BlockHash && (FromBlock || ToBlock)) {
    writer.Fail(Error("cannot specify both BlockHash and FromBlock/ToBlock"));
  }

  writer.BeginObject();
  EncodeOrNull(writer.Key("address"), Addresses);
  EncodeOrNull(writer.Key("topics"), Topics);
  if (BlockHash) {
    json::Encode(writer.Key("blockHash"), *BlockHash);
  } else {
    // The 0 is needed because an absent bound would otherwise convert to the latest block, as it
    // does for `ToBlock`.
    writer.Key("fromBlock").WriteString(ToBlockNumArg(FromBlock.value_or(0)));
    writer.Key("toBlock").WriteString(ToBlockNumArg(ToBlock));
  }
  writer.EndObject();
}

void StateOverrides::MarshalJSON(json::Writer& writer) const {
  std::vector<AccountOverride> merged;
  for (const AccountOverride& account : Accounts) {
    // Entries keep the order in which their accounts first appear. Nonce 5 with balance 1, then
    // nonce 7 alone, gives nonce 7 with balance 1.
    const auto same = std::ranges::find(merged, account.Account, &AccountOverride::Account);
    if (same == merged.end()) {
      merged.push_back(account);
      continue;
    }
    if (account.Code) {
      same->Code = account.Code;
    }
    if (account.Nonce) {
      same->Nonce = account.Nonce;
    }
    if (account.Balance) {
      same->Balance = account.Balance;
    }
  }
  writer.BeginObject();
  for (const AccountOverride& account : merged) {
    writer.Key(account.Account.Hex()).BeginObject();
    // Tests presence, not content: empty code is still written, and so replaces the account's
    // code.
    if (account.Code) {
      writer.Key("code").WriteHex(*account.Code);
    }
    if (account.Nonce) {
      writer.Key("nonce").WriteString(hex::EncodeUint64(*account.Nonce));
    }
    if (account.Balance) {
      writer.Key("balance").WriteString(hex::EncodeBig(*account.Balance));
    }
    writer.EndObject();
  }
  writer.EndObject();
}

void SimulatedBlockCalls::MarshalJSON(json::Writer& writer) const {
  writer.BeginObject();
  if (Number || Time || GasLimit || BaseFee) {
    writer.Key("blockOverrides").BeginObject();
    const std::pair<std::string_view, std::optional<uint64_t>> fields[] = {
        {"number", Number}, {"time", Time}, {"gasLimit", GasLimit}};
    for (const auto& [key, value] : fields) {
      // A value of 0 counts as given and is written.
      if (value) {
        writer.Key(key).WriteString(hex::EncodeUint64(*value));
      }
    }
    if (BaseFee) {
      writer.Key("baseFeePerGas").WriteString(hex::EncodeBig(*BaseFee));
    }
    writer.EndObject();
  }
  if (!Overrides.empty()) {
    json::Encode(writer.Key("stateOverrides"), StateOverrides{Overrides});
  }
  json::Encode(writer.Key("calls"), Calls);
  writer.EndObject();
}

}  // namespace cv::eth
