// The part of `Host` that gives addresses names and source positions.

#include "base/text.h"
#include "evm/contract.h"
#include "evm/opcodes.h"
#include "script/host.h"
#include "state/state_db.h"

namespace cv::script {
namespace {

constexpr size_t kSelectorSize = 4;

/// Helpers that the compiler wrote have no source file; the jump into them tells more.
std::string CallSite(SourceMap& map, const CallFrame& frame) {
  // A position that can't be found doesn't count as a helper, and then the last program counter is
  // shown. The same holds for a helper reached without a recorded jump.
  const Result<SourcePosition> position = map.Info(frame.LastPC);
  const bool in_helper = position && position->Source == kUnknownSource;
  return map.FormattedInfo(in_helper && !frame.LastJumps.empty() ? frame.LastJumps.back()
                                                                 : frame.LastPC);
}

}  // namespace

void Host::Label(const Address& address, const std::string& label) {
  logger_.Debug("labeling", "addr", address, "label", label);
  labels_[address] = label;

  // One label can have several actions. A multimap keeps equal keys in the order of insertion, so
  // when two artifacts wait for the same label, the source map of the later one remains.
  for (auto [action, end] = on_label_.equal_range(label); action != end; ++action) {
    action->second(address);
  }
}

std::optional<std::string> Host::GetLabel(const Address& address) const {
  const auto found = labels_.find(address);
  return found != labels_.end() ? std::optional(found->second) : std::nullopt;
}

void Host::RememberArtifact(const Address& address, const Artifact& artifact,
                            const std::string& contract) {
  if (!options_.SourceMaps) {
    return;
  }
  // A mismatch is only a warning, and the map is still loaded. Immutable variables, for one, are
  // filled in at construction and make the code differ from the artifact.
  if (!Equal(State().GetCode(address), artifact.DeployedBytecode.Object)) {
    logger_.Warn("src map warning: state bytecode does not match artifact deployed bytecode",
                 "addr", address);
  }

  Result<SourceMap> map = options_.SourceMaps->SourceMap(artifact, contract);
  if (!map) {
    logger_.Warn("failed to load srcmap", "addr", address, "err", map.error());
    // A map remembered earlier for this address stays in place.
    return;
  }
  source_maps_.insert_or_assign(address, *std::move(map));
}

// Works for labels given from now on; an address that already has the label isn't visited again.
Status Host::RememberOnLabel(const std::string& label, const std::string& name,
                             const std::string& contract) {
  // Read here rather than in the action, because `Label` returns nothing and could not report a
  // missing artifact.
  Result<Artifact> artifact = artifacts_.ReadArtifact(name, contract);
  if (!artifact) {
    return Errorf("failed to read artifact {} (contract {}) for label {}", name, contract,
                  Quote(label));
  }

  // The action owns its copy of the artifact. It holds `this`, which is sound as long as the host
  // stays where it is, since the host itself stores the action.
  on_label_.emplace(label, [this, artifact = *std::move(artifact), contract](const Address& at) {
    RememberArtifact(at, artifact, contract);
  });
  return {};
}

void Host::LogCallStack() {
  for (const CallFrame& frame : calls_.Frames()) {
    LogFrame(frame);
  }
}

void Host::LogFrame(const CallFrame& frame) {
  const evm::Contract& contract = *frame.Contract;
  auto found = source_maps_.find(contract.Address);
  if (found == source_maps_.end()) {
    found = source_maps_.find(contract.CodeAddr);
  }
  SourceMap* map = found != source_maps_.end() ? &found->second : nullptr;

  const ByteView input = contract.Input;
  // Input of fewer than four bytes, as in a plain transfer of value, has no selector and shows an
  // empty one.
  const std::string selector =
      input.size() >= kSelectorSize ? hex::Encode(input.first(kSelectorSize)) : "";

  // The whole input can be long, so it goes to the debug level, and the warning below carries just
  // the selector.
  logger_.Debug("callframe input", "depth", frame.Depth, "input", input, "pc", frame.LastPC, "op",
                evm::OpCodeName(frame.LastOp));
  logger_.Warn("callframe", "depth", frame.Depth, "byte4", selector, "addr", contract.Address,
               "callsite", map ? CallSite(*map, frame) : "", "label",
               GetLabel(contract.Address).value_or(""));
  // Without a source map the jumps would have no positions to show.
  if (map == nullptr) {
    return;
  }
  for (const uint64_t pc : frame.LastJumps) {
    logger_.Debug("recent jump", "depth", frame.Depth, "callsite", map->FormattedInfo(pc), "pc",
                  pc);
  }
}

}  // namespace cv::script
