#include "deployer/init.h"

#include "base/text.h"
#include "cli/commands/commands.h"
#include "cli/commands/shared_flags.h"
#include "cli/run.h"
#include "deployer/chain_id.h"

namespace cv::cli {
namespace {

Result<std::vector<Hash>> ParseChainIDs(std::string_view list) {
  if (list.empty()) {
    return Errorf("must specify at least one L2 chain ID");
  }
  std::vector<Hash> ids;
  for (const std::string_view piece : Split(TrimSpace(list), ",")) {
    ids.push_back(CV_TRY(deployer::Parse256BitChainID(piece), "invalid L2 chain ID '{}'", piece));
  }
  return ids;
}

Status InitCLI(const Invocation& invocation) {
  const std::string& outdir = invocation.Text("outdir");
  std::vector<Hash> l2_chain_ids = CV_TRY(ParseChainIDs(invocation.Text("l2-chain-ids")));

  CV_TRY(deployer::Init({
      .DeploymentStrategy = {invocation.Text("deployment-strategy")},
      .L1ChainID = invocation.Uint64("l1-chain-id"),
      .Outdir = outdir,
      .L2ChainIDs = std::move(l2_chain_ids),
  }));
  return Print(
      fmt::format("Successfully initialized cv-deployer intent in directory: {}\n", outdir));
}

}  // namespace

Command InitCommand() {
  const Flag l1_chain_id = {
      .Name = "l1-chain-id",
      .Kind = FlagKind::kParsed,
      .Default = "900",
      .EnvVar = "DEPLOYER_L1_CHAIN_ID",
      .Usage = "Chain ID of the L1 chain.",
      .Check = CheckUint64,
  };
  const Flag l2_chain_ids = {
      .Name = "l2-chain-ids",
      .EnvVar = "DEPLOYER_L2_CHAIN_IDS",
      .Usage = "Comma-separated list of L2 chain IDs to deploy.",
  };
  const Flag strategy = {
      .Name = "deployment-strategy",
      .Default = "live",
      .EnvVar = "DEPLOYER_DEPLOYMENT_STRATEGY",
      .Usage = "Deployment strategy to use.",
  };

  return {
      .Name = "init",
      .Usage = "initializes a chain intent and state file",
      .Flags = {l1_chain_id, l2_chain_ids, WorkdirFlag(), strategy},
      .Action = InitCLI,
  };
}

}  // namespace cv::cli
