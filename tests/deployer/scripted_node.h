#pragma once

#include <deque>
#include <map>

#include "support/answering_node.h"
#include "support/peer.h"

namespace cv::deployer {

using test::AnsweringNode;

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
