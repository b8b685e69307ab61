#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/address.h"
#include "e2e/faulty_proxy.h"
#include "e2e/workdir.h"
#include "support/process.h"

namespace cv::test {

/// `apply`, for a test that acts on what the node was handed. The run reaches the node through a
/// gate that holds each send of the deployer's at a nonce that the run hasn't handed the node
/// before, until the test lets it through: however fast the node mines and however late the test
/// reads, the node holds what was let through and nothing past it when the test acts. The log tells
/// the answer to each send, at debug level that of a transaction that the node knew already, as
/// where the reply to an earlier try of the send was lost.
class WatchedApply {
 public:
  WatchedApply(const Workdir& workdir, const Variables& access);
  ~WatchedApply();

  WatchedApply(const WatchedApply&) = delete;
  WatchedApply& operator=(const WatchedApply&) = delete;

  /// Lets the run hand the node a transaction at one more nonce, and reads the output up to where
  /// the node holds it: one that it took, or that it knew already. A send at a nonce that was let
  /// through, as a replacement at a raised fee, goes through as it comes and adds none. A send
  /// that the node refuses, as the log tells, gives the leave back, for the run's next send at any
  /// nonce. False once the output has ended.
  bool AwaitHeld();

  /// Waits until the run hands the node a transaction at a nonce that isn't let through: one that
  /// the run signed, and so recorded, but that the node never gets unless more is let through.
  /// False where none comes within `bound`.
  bool AwaitWithheld(std::chrono::seconds bound = std::chrono::seconds(60));

  std::optional<std::string> ReadLine(std::string_view part) { return process_.ReadLine(part); }

  /// Signals the run. From SIGKILL on, the node gets nothing more from it: the gate hangs up on
  /// the send that it holds, if any, and on every one after.
  void Signal(int signal);

  /// Lets every send through, unless the run was killed, and waits for the end.
  Outcome Wait();

 private:
  /// Whether the gate hangs up on `request`, a send, once it may go through or the run was killed.
  bool Withholds(const std::string& request);

  /// Has the gate hang up on every send from now on.
  void Shut();

  const Address account_;  ///< The deployer's, whose sends the gate holds.
  std::mutex mutex_;
  std::condition_variable moved_;
  size_t leave_ = 0;           ///< How many nonces the sends may be at,
  std::set<uint64_t> passed_;  ///< those that they were at, but for any that the node refused,
  std::set<uint64_t> held_;    ///< those that the log shows the node holding,
  std::multiset<uint64_t> waiting_;  ///< those of the sends that wait at the gate,
  bool open_ = false;                ///< whether any nonce may go through,
  bool shut_ = false;                ///< and whether none may.
  FaultyProxy gate_;
  Process process_;
};

}  // namespace cv::test
