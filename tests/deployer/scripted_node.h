#pragma once

#include <deque>
#include <map>

#include "base/channel.h"
#include "net/rpc/client.h"
#include "support/peer.h"

namespace cv::deployer {

/// A node in the test's own process: each request gets the answer that `Answer` gives it, in the
/// order of the batch.
class AnsweringNode : public rpc::Codec {
 public:
  rpc::PeerInfo Peer() const override { return {}; }
  Result<rpc::Packet> Read() override { return answers_.Receive(Context()); }
  void Close() override { answers_.Close(); }

  Status Write(const Context& context, const rpc::Packet& packet) override {
    rpc::Packet answers = packet;
    for (rpc::Message& message : answers.Messages) {
      message = message.Answer(Answer(message));
    }
    return answers_.Send(context, answers);
  }

 protected:
  virtual Result<json::Value> Answer(const rpc::Message& message) = 0;

 private:
  Channel<rpc::Packet> answers_;
};

/// A node that gives each method's answers in turn, the last of them for good; "error" fails the
/// request. It counts the requests of each method.
class ScriptedNode final : public AnsweringNode {
 public:
  std::map<std::string, std::deque<std::string>> Script;
  std::map<std::string, int> Asked;

 private:
  Result<json::Value> Answer(const rpc::Message& message) override {
    ++Asked[message.Method];
    std::deque<std::string>& script = Script[message.Method];
    const std::string answer = script.empty() ? "error" : script.front();
    if (script.size() > 1) {
      script.pop_front();
    }
    return answer == "error" ? Result<json::Value>(Errorf("node down"))
                             : Result<json::Value>(test::JSON(answer));
  }
};

}  // namespace cv::deployer
