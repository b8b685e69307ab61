#include "deployer/inspect.h"

#include "base/documents.h"
#include "cli/commands/commands.h"
#include "cli/commands/shared_flags.h"
#include "deployer/chain_id.h"
#include "deployer/state/workdir.h"

namespace cv::cli {
namespace {

/// What every inspection starts from.
struct Request {
  deployer::State State;
  Hash ChainID;
  OutputTarget Output;
};

Result<Request> ReadRequest(const Invocation& invocation) {
  const std::string& outfile = invocation.Text("outfile");
  if (outfile.empty()) {
    return Errorf("outfile flag is required");
  }
  const std::string& workdir = invocation.Text("workdir");
  if (workdir.empty()) {
    return Errorf("workdir flag is required");
  }
  if (invocation.Args.empty() || invocation.Args.front().empty()) {
    return Errorf("chain-id argument is required");
  }

  const Hash chain_id =
      CV_TRY(deployer::Parse256BitChainID(invocation.Args.front()), "failed to parse chain ID");
  deployer::State state = CV_TRY(deployer::ReadState(workdir), "failed to read intent");
  return Request{std::move(state), chain_id, ToStdOutOrFileOrNoop(outfile, 0666)};
}

Status L1CLI(const Invocation& invocation) {
  const auto [state, chain_id, output] = CV_TRY(ReadRequest(invocation));
  const deployer::L1Contracts contracts = CV_TRY(L1ContractsOf(state, chain_id));
  return WriteJSON(contracts, output).map_error(Wrap("failed to write L1 contract addresses"));
}

Status GenesisCLI(const Invocation& invocation) {
  const auto [state, chain_id, output] = CV_TRY(ReadRequest(invocation));
  const deployer::ChainDocuments documents =
      CV_TRY(GenesisAndRollup(state, chain_id), "failed to generate genesis block");
  return WriteJSON(documents.Genesis, output).map_error(Wrap("failed to write genesis"));
}

Status RollupCLI(const Invocation& invocation) {
  const auto [state, chain_id, output] = CV_TRY(ReadRequest(invocation));
  const deployer::ChainDocuments documents =
      CV_TRY(GenesisAndRollup(state, chain_id), "failed to generate rollup config");
  return WriteJSON(documents.Rollup, output).map_error(Wrap("failed to write rollup config"));
}

Command Inspection(std::string name, std::string usage, Status (*action)(const Invocation&)) {
  const Flag outfile = {
      .Name = "outfile",
      .Default = "-",
      .Usage = "output file. set to - to use stdout",
  };
  return {
      .Name = std::move(name),
      .Usage = std::move(usage),
      .ArgsUsage = "<l2-chain-id>",
      .Flags = {WorkdirFlag(), outfile},
      .Action = action,
  };
}

}  // namespace

Command InspectCommand() {
  return {
      .Name = "inspect",
      .Usage = "inspects the state of a deployment",
      .Subcommands =
          {
              Inspection("l1", "outputs all L1 contract addresses for an L2 chain", L1CLI),
              Inspection("genesis", "outputs the genesis for an L2 chain", GenesisCLI),
              Inspection("rollup", "outputs the rollup config for an L2 chain", RollupCLI),
          },
  };
}

}  // namespace cv::cli
