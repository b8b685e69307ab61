/*
 * Fills a table with cheatcodes that fail whenever they are called, so that a script gets a
 * definite error from them. `Failing` builds such a row, `Refused` gives it the EVM's plain revert
 * error, and `Unsupported` gives it a message of its own. `LoadAllocs` alone logs its argument
 * before it fails.
 */
#include "evm/errors.h"
#include "script/cheatcodes/cheatcodes.h"
#include "script/host.h"

namespace cv::script::cheatcodes {
namespace {

using std::string;

/// A cheatcode with these parameters that fails with `error`.
template <class... Params>
Operation<Cheats> Failing(std::string_view name, const Error& error) {
  // The function ignores its arguments, but their types give the row its signature, so `Params`
  // must list them exactly. It copies `error`, which may be a temporary that is gone by the time a
  // script calls.
  return {name, [error](Cheats&, const Params&...) { return Status(error); }};
}

template <class... Params>
Operation<Cheats> Refused(std::string_view name) {
  return Failing<Params...>(name, evm::ErrExecutionReverted);
}

template <class... Params>
Operation<Cheats> Unsupported(std::string_view name, const char* message) {
  return Failing<Params...>(name, Error(message));
}

Status LoadAllocs(Cheats& vm, const string& path) {
  vm.Host.Logger().Info("loading state", "target", path);
  return Errorf("state-loading is not supported");
}

}  // namespace

// The types matter even though no argument is used: "WriteJson" with two strings and with three
// get different suffixes in `Operations`, and a wrong type would put the refusal under another
// selector.
Table Refusals() {
  return {
      {"LoadAllocs", LoadAllocs},

      Refused<U256>("Difficulty"),
      Refused<std::vector<string>>("Ffi"),
      Refused("Prompt"),
      Refused("Sign"),
      Refused("Skip"),
      Refused<string, string>("WriteJson"),
      Refused<string, string, string>("WriteJson"),
      Refused<string, string>("WriteToml"),
      Refused<string, string, string>("WriteToml"),

      Unsupported("Record", "vm.record not supported"),
      Unsupported("Accesses", "vm.accesses not supported"),
      Unsupported("RecordLogs", "vm.recordLogs not supported"),
      Unsupported<Address, Bytes, Bytes>("MockCall", "mockCall not supported"),
      Unsupported<Address, U256, Bytes, Bytes>("MockCall", "vm.mockCall not supported"),
      Unsupported<Address, Bytes, Bytes>("MockCallRevert", "vm.mockCall not supported"),
      Unsupported<Address, U256, Bytes, Bytes>("MockCallRevert", "vm.mockCall not supported"),
      Unsupported("ClearMockedCalls", "vm.clearMockedCalls not supported"),
      Unsupported("PauseGasMetering", "vm.pauseGasMetering not supported"),
      Unsupported("ResumeGasMetering", "vm.resumeGasMetering not supported"),
      Unsupported("StartStateDiffRecording", "vm.startStateDiffRecording not supported"),
      Unsupported("StopAndReturnStateDiff", "vm.stopAndReturnStateDiff not supported"),
      Unsupported<string>("ParseJson", "parseJson(string) is not supported"),
      Unsupported<string, string>("ParseJson", "parseJson(string,string) is not supported"),
      Unsupported<string>("ParseToml", "parseToml(string) is not supported"),
      Unsupported<string, string>("ParseToml", "parseToml(string,string) is not supported"),
  };
}

}  // namespace cv::script::cheatcodes
