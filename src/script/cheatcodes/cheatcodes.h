#pragma once

#include "accounts/hd_wallet.h"
#include "base/lru.h"
#include "script/binder/operation.h"
#include "script/cheatcodes/serializer.h"
#include "script/forge/dir_fs.h"

namespace cv::script {

class Host;

/// The record behind Forge's `vm`. What a cheatcode changes outside the world state (pranks,
/// labels, variables, the block) is not undone by a revert.
struct CheatCodesPrecompile {
  /// The two bytecodes of an artifact, as of one version of its file.
  struct CompiledCode {
    FileInfo Version;
    Bytes Creation;
    Bytes Runtime;
  };

  static constexpr size_t kCachedArtifacts = 256;

  static std::vector<Operation<CheatCodesPrecompile>> Operations();

  script::Host& Host;
  script::Serializer Serializer;

  /// By path. A genesis script asks for the same proxy's code for each of its predeploys, and an
  /// artifact takes far longer to parse than its code to etch.
  lru::BasicLRU<std::string, std::shared_ptr<const CompiledCode>> Code{kCachedArtifacts};

  /// By the hash of the mnemonic, whose seed takes many times as long to derive as a key does.
  lru::BasicLRU<Hash, accounts::HDWallet> Wallets{1};
};

/// The groups that `Operations` joins. Overloads share a name here, and get their suffixes there.
namespace cheatcodes {

using Cheats = CheatCodesPrecompile;
using Table = std::vector<Operation<Cheats>>;

Table Chain();     ///< The block, accounts, pranks and broadcasts.
Table Values();    ///< Text, environment variables, JSON and TOML.
Table Tools();     ///< Keys, labels, artifacts and time.
Table Refusals();  ///< Those that always fail.

}  // namespace cheatcodes
}  // namespace cv::script
