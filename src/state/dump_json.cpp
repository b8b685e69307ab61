/*
 * Writes a state dump as JSON in two ways. `RawDump` and `DumpText` gather the accounts in memory
 * and give one document, while `IterativeDump` writes the root and then each account on a line of
 * its own, holding none of them.
 */
#include "state/dump_json.h"

#include <ostream>

#include "base/json/encode.h"
#include "base/log/logger.h"
#include "base/text.h"

namespace cv::state {
namespace {

// Keeps a reference to the stream, which must outlive it.
class LineWriter final : public DumpCollector {
 public:
  explicit LineWriter(std::ostream& out) : out_(out) {}

  void OnRoot(const Hash& root) override { out_ << fmt::format("{{\"root\":\"{}\"}}\n", root); }
  void OnAccount(DumpAccount account) override { out_ << Must(json::Marshal(account)) << '\n'; }

 private:
  std::ostream& out_;
};

std::string DoubleIndentation(std::string_view text) {
  std::string doubled;
  for (const std::string_view line : Split(text, "\n")) {
    // The position of the first character that is not a space is the line's indentation, and that
    // many spaces are added: two become four. Each line must therefore have such a character.
    doubled.append(line.find_first_not_of(' '), ' ').append(line).push_back('\n');
  }
  // Drops the newline added after the last line.
  doubled.pop_back();
  return doubled;
}

}  // namespace

void DumpAccount::MarshalJSON(json::Writer& writer) const {
  writer.BeginObject();
  writer.Key("balance").WriteString(Balance.String());
  json::Encode(writer.Key("nonce"), Nonce);
  writer.Key("root").WriteHex(Root);
  writer.Key("codeHash").WriteHex(CodeHash);
  // Left out both when the account has no code and when `SkipCode` kept it from loading.
  if (!Code.empty()) {
    writer.Key("code").WriteHex(Code);
  }
  if (!Storage.empty()) {
    writer.Key("storage").BeginObject();
    for (const auto& [key, value] : Storage) {
      // Leading zero bytes are dropped, so a slot that holds 256 is written as "0100".
      writer.Key(key.Hex()).WriteString(Bytes2Hex(TrimLeftZeroes(value)));
    }
    writer.EndObject();
  }
  if (Address) {
    writer.Key("address").WriteHex(*Address);
  }
  writer.Key("key").WriteHex(AddressHash);
  writer.EndObject();
}

void Dump::OnAccount(DumpAccount account) {
  // The hash keeps accounts without a known address apart, where a shared placeholder would make
  // them overwrite each other.
  std::string name =
      account.Address ? account.Address->Hex() : fmt::format("pre({})", account.AddressHash);
  Accounts.insert_or_assign(std::move(name), std::move(account));
}

Result<Dump> RawDump(const StateDB& state, const DumpConfig& config) {
  Dump dump;
  // The key at which a later dump can go on, passed as `Start`.
  dump.Next = CV_TRY(DumpToCollector(state, dump, config));
  return dump;
}

Result<std::string> DumpText(const StateDB& state, const DumpConfig& config) {
  const Result<Dump> dump = RawDump(state, config);
  if (!dump) {
    log::Error("Error dumping state", "err", dump.error());
    return dump.error();
  }
  return DoubleIndentation(CV_TRY(json::Marshal(*dump, {.Indent = true})));
}

Status IterativeDump(const StateDB& state, const DumpConfig& config, std::ostream& out) {
  LineWriter lines(out);
  CV_TRY(DumpToCollector(state, lines, config));
  // One check at the end is enough, since a stream that failed stays failed through later writes.
  return out ? Status() : Error("failed to write state dump");
}

}  // namespace cv::state
