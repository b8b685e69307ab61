/*
 * Gathers the changes of a commit, account by account, into one `StateUpdate`. Both account
 * overloads file their data by address or address hash, hand the earlier values to `AddOrigins`,
 * and finish in the node-set overload, whose status is the one they return. By then the maps have
 * changed already, so a failed merge leaves the update partly filled.
 */
#include "state/state_update.h"

#include "base/keccak.h"
#include "base/metrics/registry.h"

namespace cv::state {
namespace {

const auto account_nodes_updated = metrics::GetOrRegisterMeter("state/update/accountnodes");
const auto storage_nodes_updated = metrics::GetOrRegisterMeter("state/update/storagenodes");
const auto account_nodes_deleted = metrics::GetOrRegisterMeter("state/delete/accountnodes");
const auto storage_nodes_deleted = metrics::GetOrRegisterMeter("state/delete/storagenodes");

/// What is recorded already stays.
void AddOrigins(trie::StateSet& origins, const Address& address, const Bytes& account,
                EncodedSlots slots) {
  // `try_emplace` leaves an existing entry alone. An account deleted with origin A and then added
  // again with an empty origin keeps A.
  origins.Accounts.try_emplace(address, account);
  if (slots.empty()) {
    return;
  }

  EncodedSlots& known = origins.Storages[address];
  if (known.empty()) {
    known = std::move(slots);
  } else {
    // Moves over just the keys that `known` lacks, so a slot's first recorded origin wins here
    // too.
    known.merge(slots);
  }
}

}  // namespace

Status StateUpdate::Add(AccountDelete deletion) {
  Destructs.insert(Keccak256(deletion.Address));
  AddOrigins(*Origins, deletion.Address, deletion.Origin, std::move(deletion.StoragesOrigin));
  return Add(std::move(deletion.Nodes));
}

Status StateUpdate::Add(AccountUpdate update) {
  Accounts[update.AddressHash] = std::move(update.Data);
  if (!update.Storages.empty()) {
    Storages[update.AddressHash] = std::move(update.Storages);
  }
  if (update.Code) {
    Codes[update.Address] = *std::move(update.Code);
  }
  AddOrigins(*Origins, update.Address, update.Origin, std::move(update.StoragesOrigin));
  return Add(std::move(update.Nodes));
}

Status StateUpdate::Add(std::optional<trie::NodeSet> nodes) {
  if (!nodes) {
    return {};
  }

  // A node set with a zero owner belongs to the account trie, any other to a storage trie. This
  // only picks the meters; both kinds are merged alike.
  const bool of_accounts = nodes->Owner().IsZero();
  const auto [updates, deletes] = nodes->Size();
  (of_accounts ? account_nodes_updated : storage_nodes_updated)->Mark(updates);
  (of_accounts ? account_nodes_deleted : storage_nodes_deleted)->Mark(deletes);
  return Nodes.Merge(*std::move(nodes));
}

}  // namespace cv::state
