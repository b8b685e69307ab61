/*
 * Gathers the ancestor headers and the code of a witness, and converts the witness to and from
 * RLP. Each header is looked up by the parent hash of the one before, so the list stays an
 * unbroken chain down from the block. Both directions go through a plain list form of the hash
 * sets.
 */
#include "evm/world/witness.h"

#include "base/keccak.h"
#include "codec/rlp/decode.h"
#include "codec/rlp/encode.h"

namespace cv::evm {
namespace {

struct ExtWitness {
  std::vector<chain::Header> Headers;
  std::vector<std::string> Codes;
  std::vector<std::string> State;
};
CV_RECORD(ExtWitness, CV_FIELD(Headers), CV_FIELD(Codes), CV_FIELD(State));

/// Sorting gives equal witnesses equal encodings.
std::vector<std::string> Sorted(const Witness::Blobs& blobs) {
  std::vector<std::string> sorted(blobs.begin(), blobs.end());
  std::ranges::sort(sorted);
  return sorted;
}

}  // namespace

Status Witness::AddBlockHash(uint64_t number) {
  // For block 100 and number 97 this stops at three headers: 99, 98 and 97. Asking again for 98
  // then fetches nothing.
  while (Context.Number - number > Headers.size()) {
    const chain::Header& child = Headers.empty() ? Context : Headers.back();
    const uint64_t wanted = child.Number.Uint64() - 1;
    std::optional<chain::Header> parent = Chain ? Chain(child.ParentHash, wanted) : std::nullopt;
    if (!parent) {
      // Headers fetched before the gap stay in the list.
      return Errorf("missing ancestor header {} ({})", wanted, child.ParentHash);
    }
    Headers.push_back(*std::move(parent));
  }
  return {};
}

void Witness::AddCode(ByteView code) {
  if (!code.empty()) {
    Codes.emplace(AsText(code));
  }
}

Status Witness::EncodeRLP(rlp::EncoderBuffer& out) const {
  return rlp::Encode(out, ExtWitness{Headers, Sorted(Codes), Sorted(State)});
}

Status Witness::DecodeRLP(rlp::Stream& stream) {
  ExtWitness decoded = CV_TRY(rlp::Decode<ExtWitness>(stream));
  Headers = std::move(decoded.Headers);
  Codes = {decoded.Codes.begin(), decoded.Codes.end()};
  State = {decoded.State.begin(), decoded.State.end()};
  return {};
}

}  // namespace cv::evm
