#pragma once

#include <iosfwd>

#include "base/record.h"
#include "state/dump.h"

// A dump as JSON.
namespace cv::state {

/// A dump as one document.
struct Dump final : DumpCollector {
  std::string Root;  ///< Hex digits without a prefix.

  /// By checksummed address, or as "pre(<hashed key>)" where that is not known.
  std::map<std::string, DumpAccount> Accounts;

  Bytes Next;  ///< The `Start` of the dump that would continue this one.

  void OnRoot(const Hash& root) override { Root = Bytes2Hex(root); }
  void OnAccount(DumpAccount account) override;
};

CV_RECORD(Dump, CV_CAMEL_FIELD(Root), CV_CAMEL_FIELD(Accounts),
          CV_CAMEL_FIELD(Next).As<Base64Form>().OmitEmpty());

Result<Dump> RawDump(const StateDB& state, const DumpConfig& config = {});

/// The text of `RawDump`, indented by four spaces.
Result<std::string> DumpText(const StateDB& state, const DumpConfig& config = {});

/// Writes the root and then each account as a line of JSON.
Status IterativeDump(const StateDB& state, const DumpConfig& config, std::ostream& out);

}  // namespace cv::state
