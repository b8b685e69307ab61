#include "deployer/cvcm/recorded_deploy.h"

#include <map>

#include "chain/signer.h"
#include "deployer/cvcm/deployed_event.h"
#include "deployer/cvcm/manager_call.h"
#include "deployer/cvcm/manager_trial.h"
#include "deployer/l1_reader.h"

namespace cv::deployer::cvcm {
namespace {

/// Whether `tx` is a call of `call.From` to a contracts manager that deploys the chain of `input`
/// with its salt: the very call, or one that the manager's interface reads as the chain's, with
/// other roles or settings, or to another manager. A call that the interface can't read is
/// another's.
bool DeploysTheChain(const abi::ABI& manager, const eth::CallMsg& call,
                     const chain::Transaction& tx, const scripts::DeployCVChainInput& input) {
  if (!tx.To()) {
    return false;
  }
  const std::optional<BigInt> chain_id =
      tx.Protected() ? std::optional(tx.ChainId()) : std::nullopt;
  const Result<Address> sender = chain::Sender(chain::LatestSignerForChainID(chain_id), tx);
  if (!sender || *sender != call.From) {
    return false;
  }
  if (tx.To() == call.To && std::ranges::equal(tx.Data(), call.Data)) {
    return true;
  }
  return DeploysWithTheSalt(manager, tx.Data(), input);
}

/// The receipt of the one of `hashes`, the versions of one transaction, that is in the node's
/// chain: the one that `held` holds while its block stands there, as the node need not give it
/// again; else the node's.
Result<std::optional<chain::Receipt>> ReceiptOfVersions(const Context& context, eth::Client& l1,
                                                        std::span<const chain::Receipt> held,
                                                        std::span<const Hash> hashes) {
  const auto kept = std::ranges::find_if(held, [&](const chain::Receipt& receipt) {
    return std::ranges::find(hashes, receipt.TxHash) != hashes.end();
  });
  if (kept != held.end() && CV_TRY(InNodesChain(context, l1, *kept))) {
    return std::optional(*kept);
  }
  return ReceiptInChain(context, l1, hashes, false);
}

}  // namespace

Result<std::optional<DeployedChain>> RecordedDeployment(const Context& context, eth::Client& l1,
                                                        const abi::ABI& manager,
                                                        const eth::CallMsg& call,
                                                        const AccountRecord& recorded,
                                                        const scripts::DeployCVChainInput& input) {
  // The versions of one nonce are one transaction, of which the node mined one at most.
  std::map<uint64_t, std::vector<Hash>> versions;
  std::map<Hash, const chain::Transaction*> by_hash;
  for (const chain::Transaction& tx : recorded.Versions) {
    if (DeploysTheChain(manager, call, tx, input)) {
      const Hash hash = CV_TRY(tx.Hash());
      versions[tx.Nonce()].push_back(hash);
      by_hash.emplace(hash, &tx);
    }
  }

  for (const auto& [nonce, hashes] : versions) {
    const std::optional<chain::Receipt> receipt =
        CV_TRY(ReceiptOfVersions(context, l1, recorded.Receipts, hashes),
               "failed to read the receipt of the contracts manager's deploy that the record holds "
               "at nonce {}, so nothing was sent",
               nonce);
    if (!receipt || receipt->Status != chain::ReceiptStatusSuccessful) {
      continue;
    }
    const auto tx = by_hash.find(receipt->TxHash);
    if (tx == by_hash.end()) {
      continue;
    }
    const Address called = *tx->second->To();
    const auto event = std::ranges::find_if(receipt->Logs, [&](const chain::Log& log) {
      const Result<bool> deployed =
          IsDeployedEvent(manager, log, called, input.L2ChainId, call.From);
      return deployed && *deployed;
    });
    if (event == receipt->Logs.end()) {
      continue;
    }
    if (called != call.To) {
      // The stages made another manager than the one that deployed the chain: the state is older
      // than the run that did, and the bundle changed since.
      return Errorf(
          "chain {} is on L1 already, deployed with this directory's salt by transaction {} "
          "through the contracts manager at {}, not through the one at {} that the stages make "
          "now: the state.json looks like an older copy of one that a run of this directory "
          "wrote, and the bundle changed since, so nothing was sent: put back the state.json "
          "that the later run left, or the bundle that it deployed with",
          input.L2ChainId, receipt->TxHash, called, *call.To);
    }
    if (!std::ranges::equal(tx->second->Data(), call.Data)) {
      return DeployedOtherwise(
          {.Tx = receipt->TxHash, .Deployer = call.From, .Input = tx->second->Data()}, call,
          input.L2ChainId);
    }
    DeployedChain deployed = CV_TRY(OutputOf(*event, manager));
    deployed.Block = receipt->BlockHash;
    deployed.TakenAt = nonce;
    return deployed;
  }
  return std::nullopt;
}

Result<std::optional<DeployedChain>> EarlierDeployment(
    const Context& context, eth::Client& l1, const abi::ABI& manager, const eth::CallMsg& call,
    const AccountRecord& recorded, const scripts::DeployCVChainInput& input, bool sends_before) {
  if (std::optional<DeployedChain> deployed =
          CV_TRY(RecordedDeployment(context, l1, manager, call, recorded, input))) {
    return deployed;
  }
  if (!recorded.UnreadFrom) {
    return std::nullopt;
  }
  const std::optional<ManagedDeployment> found = CV_TRY(
      FindOurDeployment(context, l1, manager, call.From, input.L2ChainId, *recorded.UnreadFrom,
                        [&](ByteView data) { return DeploysWithTheSalt(manager, data, input); }),
      "failed to search L1 for a deploy of chain {} among the transactions that the account sent "
      "past all that this directory's state.json records, more of them than a rerun reads, so "
      "nothing was sent",
      input.L2ChainId);
  if (!found) {
    return std::nullopt;
  }
  if (found->Manager == *call.To && !sends_before) {
    // Through the manager that the stages make now, it is the chain of their call, and the
    // account's own signature vouches for it, so that no old state need be read.
    if (!std::ranges::equal(found->Input, call.Data)) {
      return DeployedOtherwise({.Tx = found->Tx, .Deployer = call.From, .Input = found->Input},
                               call, input.L2ChainId);
    }
    return CV_TRY(OutputOf(found->Event, manager));
  }
  const std::string through =
      found->Manager == *call.To
          ? std::string(
                "while the stages before it would send transactions anew, which that run may "
                "have sent")
          : fmt::format(
                "through the contracts manager at {}, not through the one at {} that the "
                "stages make now",
                found->Manager, *call.To);
  return Errorf(
      "chain {} is on L1 already, deployed with this directory's salt by transaction {} among the "
      "transactions that {} sent past all that this directory's state.json records, more of them "
      "than a rerun reads, {}: the state.json looks like an older copy of one that a later run of "
      "this directory wrote, so nothing was sent: put back the state.json that the later run "
      "left, or deploy from a new work directory",
      input.L2ChainId, found->Tx, call.From, through);
}

}  // namespace cv::deployer::cvcm
