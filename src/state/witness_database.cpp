/*
 * Fills a fresh in-memory database with a witness's headers, codes and trie nodes. The keys of
 * codes and nodes are computed here from their bytes, not taken from the witness.
 */
#include "state/witness_database.h"

#include "base/keccak.h"
#include "evm/world/witness.h"
#include "storage/chain_records.h"
#include "storage/state_records.h"
#include "storage/trie_records.h"

namespace cv::state {

std::shared_ptr<storage::Database> MakeHashDB(const evm::Witness& witness) {
  std::shared_ptr<storage::Database> db = storage::NewMemoryDatabase();
  for (const chain::Header& header : witness.Headers) {
    storage::WriteHeader(*db, header);
  }
  for (const std::string& code : witness.Codes) {
    storage::WriteCode(*db, Keccak256(AsBytes(code)), AsBytes(code));
  }
  for (const std::string& node : witness.State) {
    // The hash is the only key given, so identical nodes of different tries share one entry.
    storage::WriteLegacyTrieNode(*db, Keccak256(AsBytes(node)), AsBytes(node));
  }
  return db;
}

}  // namespace cv::state
