#pragma once

#include "base/channel.h"
#include "net/rpc/client.h"

namespace cv::test {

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

}  // namespace cv::test
