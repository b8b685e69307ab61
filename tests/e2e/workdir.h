#pragma once

#include <gtest/gtest.h>

#include "base/text.h"
#include "deployer/state/workdir.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace cv::test {

using Args = std::vector<std::string>;
using Variables = std::map<std::string, std::string>;

/// A work directory, and the real program run in it.
class Workdir : public TempDir {
 public:
  static Path ExampleBundle() { return ForgeDir("devnet") / "forge-artifacts"; }

  /// The locator of a bundle in the directory `bundle`.
  static std::string LocatorOf(const Path& bundle) {
    return "file://" + ReplaceAll(bundle.native(), " ", "%20");
  }

  static std::string ExampleLocator() { return LocatorOf(ExampleBundle()); }

  static std::string ExampleArchive() {
    return RunProgram({"tar", {"cz", "forge-artifacts"}, {}, ForgeDir("devnet")}).Out;
  }

  Command CommandFor(Args args, Variables variables = {}) const {
    return {BuildDir() / "bin/cv-deployer", std::move(args), std::move(variables), Name()};
  }

  Outcome Run(Args args, Variables variables = {}) const {
    return RunProgram(CommandFor(std::move(args), std::move(variables)));
  }

  /// The standard output of a run that has to succeed. A failure fails the test that it runs in,
  /// by name, rather than ending the program of the tests, and shows the end of the log too.
  std::string Output(Args args, Variables variables = {}) const {
    constexpr size_t kLogTail = 16 * 1024;

    Outcome outcome = Run(args, std::move(variables));
    if (outcome.ExitStatus != 0 || !outcome.Err.empty()) {
      const std::string_view log = outcome.Out;
      ADD_FAILURE() << fmt::format("{} exited with status {}: {}\nend of its standard output:\n{}",
                                   fmt::join(args, " "), outcome.ExitStatus, outcome.Err,
                                   log.substr(log.size() - std::min(log.size(), kLogTail)));
    }
    return std::move(outcome.Out);
  }

  /// Starts a deployment of the genesis strategy, with a fixed salt so that two can be compared.
  void Init(const std::string& chain_ids, const std::string& locator = ExampleLocator()) const {
    Output({"init", "--deployment-strategy", "genesis", "--l2-chain-ids", chain_ids});
    Edit("intent.toml", "tag://cv-contracts/v1.6.0", locator);
    Edit("intent.toml", "tag://cv-contracts/v1.7.0-beta.1+l2-contracts", locator);
    Edit("state.json", "0x0000", "0x5a17");
  }

  std::string Read(const Path& name) const { return Must(ReadFile(*this / name)); }
  void Write(const Path& name, std::string_view text) const { Must(WriteFile(*this / name, text)); }

  /// Replaces every `from` in a file, which must hold one.
  void Edit(const Path& name, std::string_view from, std::string_view to) const {
    const std::string text = Read(name);
    if (!Contains(text, from)) {
      Panic(fmt::format("{} does not hold {}", name.native(), from));
    }
    Write(name, ReplaceAll(text, from, to));
  }

  deployer::State State() const { return Must(deployer::ReadState(Name())); }

  /// Every file with its content, but for the lock, which stays empty.
  std::map<Path, std::string> Files() const {
    std::map<Path, std::string> files;
    for (const Path& path : std::filesystem::directory_iterator(Name())) {
      if (path.filename() != deployer::kWorkdirLockFile) {
        files[path] = Read(path);
      }
    }
    return files;
  }
};

/// Has Forge run the example's L2 genesis script for `chain`, and dump its accounts to `file`.
inline Outcome ForgeL2Genesis(const deployer::ChainDeployment& chain, const Path& file,
                              Variables variables = {}) {
  variables.insert({
      {"L2GENESIS_L1CrossDomainMessengerProxy", chain.L1CrossDomainMessengerProxyAddress.Hex()},
      {"L2GENESIS_L1StandardBridgeProxy", chain.L1StandardBridgeProxyAddress.Hex()},
      {"L2GENESIS_L1ERC721BridgeProxy", chain.L1ERC721BridgeProxyAddress.Hex()},
  });
  return RunForge(
      "devnet",
      {"script", "script/DumpL2Genesis.s.sol", "--tc=DumpL2Genesis", "--sig=run(string)", file},
      std::move(variables));
}

}  // namespace cv::test
