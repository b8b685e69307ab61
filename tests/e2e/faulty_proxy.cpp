/*
 * An HTTP listener on its own thread takes JSON-RPC requests one at a time, relays them to a node
 * and damages the replies that the fault selects. A request goes from Serve through Answer to
 * Reply, which either passes it on or hands it to Spoil. The helpers return text, while failure
 * travels beside it in two flags: unanswered_ blanks the reply after a failed exchange with the
 * node, and reset_ makes Serve reset the connection instead of writing. Both flags are cleared for
 * each request with a body before that request can set them.
 */
#include "e2e/faulty_proxy.h"

#include "base/integers.h"
#include "base/json/encode.h"
#include "base/text.h"

namespace cv::test {

// The thread is the last member declared, so the listener, the client and the flags exist before
// Serve runs. On destruction the listener is closed first, and then the thread is joined before
// the members it uses go away.
FaultyProxy::FaultyProxy(std::string node, Fault fault)
    : node_(std::move(node)), fault_(std::move(fault)), thread_([this] { Serve(); }) {}

void FaultyProxy::Serve() {
  for (Wire wire = listener_.Accept(); wire.IsOpen(); wire = listener_.Accept()) {
    serving_ = true;
    serving_wire_ = &wire;
    const std::string request = wire.ReadRequest();
    // The body is taken to start at the first brace. A request without one gets no reply, only a
    // closed connection.
    if (const size_t body = request.find('{'); body != std::string::npos) {
      head_ = request.substr(0, body);
      reset_ = false;
      const std::string answer = Answer(request.substr(body));
      if (reset_) {
        wire.Reset();
      } else {
        wire.Write(answer);
      }
    }
    serving_wire_ = nullptr;
    wire.Close();
    // Set before serving_ is cleared: in the other order there would be a moment when a finished
    // request showed in neither flag that WasIdle reads.
    touched_ = true;
    serving_ = false;
  }
}

std::string FaultyProxy::Answer(const std::string& request) {
  unanswered_ = false;
  std::string reply = Reply(request);
  // Checked after Reply, so a failed exchange overrides whatever reply was built, including one
  // for which only a call of Tell failed.
  return unanswered_ ? "" : reply;
}

std::string FaultyProxy::Reply(const std::string& request) {
  // The quoted name is sought anywhere in the body, without parsing. The quotes keep a name from
  // matching a longer one that begins with it, and let kEveryMethod match the key that it names.
  if (!Contains(request, '"' + fault_.Method + '"')) {
    return Pass(request);
  }
  if (!fault_.When || fault_.When(request)) {
    const uint64_t index = seen_++;
    // Times bounds a window of counted requests, not the number of strikes. With Spared 2, Times 4
    // and Every 2, the window is indexes 2 to 5, and 2 and 4 go wrong. Subtracting Spared, once
    // index is known to reach it, avoids the overflow that adding it to a Times of kForGood could
    // cause.
    if (index >= fault_.Spared && index - fault_.Spared < fault_.Times &&
        (index - fault_.Spared) % fault_.Every == 0) {
      return Spoil(request);
    }
  }
  // Answers that are not spoiled are kept for kLagging alone; kRepeating remembers only what
  // passes through Spoil.
  if (fault_.Mishap == Mishap::kLagging) {
    return HTTPReply("200 OK", Remember(Forward(request)));
  }
  return Pass(request);
}

std::string FaultyProxy::Pass(const std::string& request) {
  return HTTPReply("200 OK", Forward(request));
}

std::string FaultyProxy::Spoil(const std::string& request) {
  switch (fault_.Mishap) {
    case Mishap::kHangUp:
      return "";
    case Mishap::kReset:
      reset_ = true;
      return "";
    case Mishap::kHTTPError:
      return HTTPReply("503 Service Unavailable", "try later");
    case Mishap::kThrottled:
      return HTTPReply("429 Too Many Requests", "slow down");
    case Mishap::kRetryLater:
      return HTTPReply("429 Too Many Requests", "slow down",
                       "Retry-After: " + fault_.RetryAfter + "\r\n");
    case Mishap::kLostReply:
      Forward(request);
      return "";
    case Mishap::kGarbage:
      return HTTPReply("200 OK", Forward(request).substr(0, 20));
    case Mishap::kCutOff: {
      // Without a length, the answer ends where the connection does.
      const std::string reply = Forward(request);
      return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/json\r\n\r\n" +
             reply.substr(0, reply.size() / 2);
    }
    case Mishap::kEviction: {
      // With automine on, the node could mine the transaction before it is dropped. The client
      // still gets the node's reply with the hash, so it believes the send succeeded.
      Tell("evm_setAutomine", "false");
      const std::string reply = Forward(request);
      Tell("anvil_dropTransaction", JSON(reply)["result"].String());
      Tell("evm_setAutomine", "true");
      return HTTPReply("200 OK", reply);
    }
    case Mishap::kNarrowLogs: {
      const json::Value query = JSON(request)["params"].At(0);
      const auto block = [&](std::string_view key) {
        // A bound that is no number, such as "latest", counts as the highest block, so a query
        // from block 0 to "latest" is refused.
        return ParseUint64(query[key].Text()).value_or(UINT64_MAX);
      };
      // Both bounds are inclusive: blocks 1 to 100 differ by 99 and pass, while 1 to 101 are
      // refused.
      if (block("toBlock") - block("fromBlock") < kMaxLogBlocks) {
        return HTTPReply("200 OK", Forward(request));
      }
      return HTTPReply("200 OK", fmt::format(R"({{"jsonrpc":"2.0","id":{},"error":{{"code":-32005,)"
                                             R"("message":"query exceeds max block range {}"}}}})",
                                             JSON(request)["id"].Text(), kMaxLogBlocks));
    }
    case Mishap::kBehind: {
      const json::Value params = JSON(request)["params"];
      // The block is read from the last parameter, so the fault's method must take at least one.
      const json::Value block = params.At(params.Size() - 1);
      if (block.IsString() && block.Text() == "latest") {
        return HTTPReply("200 OK", fmt::format(R"({{"jsonrpc":"2.0","id":{},"result":"0x"}})",
                                               JSON(request)["id"].Text()));
      }
      return HTTPReply("200 OK", fmt::format(R"({{"jsonrpc":"2.0","id":{},"error":{{"code":-32000,)"
                                             R"("message":"header not found"}}}})",
                                             JSON(request)["id"].Text()));
    }
    case Mishap::kNodeError:
      return HTTPReply("200 OK", fmt::format(R"({{"jsonrpc":"2.0","id":{},"error":{{"code":-32603,)"
                                             R"("message":"upstream timed out"}}}})",
                                             JSON(request)["id"].Text()));
    case Mishap::kAnyLogs: {
      const json::Value request_json = JSON(request);
      const json::Value query = request_json["params"].At(0);
      return HTTPReply("200 OK",
                       Forward(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"eth_getLogs",)"
                                           R"("params":[{{"fromBlock":"{}","toBlock":"{}"}}]}})",
                                           request_json["id"].Text(), query["fromBlock"].Text(),
                                           query["toBlock"].Text())));
    }
    case Mishap::kForgedLogs: {
      // The first address of a payload that starts with its offset and length.
      constexpr std::string_view kData = R"("data":"0x)";
      // A word is 64 hex digits. Two words are skipped, and 40 digits into the third lies within
      // the address, which fills that word's last 40 digits.
      constexpr size_t kInFirstAddress = 64 * 2 + 40;
      std::string reply = Forward(request);
      for (size_t at = reply.find(kData); at != std::string::npos; at = reply.find(kData, at + 1)) {
        const size_t digit = at + kData.size() + kInFirstAddress;
        if (digit < reply.size() && std::isxdigit(static_cast<unsigned char>(reply[digit])) != 0) {
          reply[digit] = reply[digit] == '0' ? '1' : '0';
        }
      }
      return HTTPReply("200 OK", reply);
    }
    case Mishap::kNoHistory: {
      const json::Value params = JSON(request)["params"];
      if (!params.At(params.Size() - 1).Text().starts_with("0x")) {
        return HTTPReply("200 OK", Forward(request));
      }
      return HTTPReply("200 OK", fmt::format(R"({{"jsonrpc":"2.0","id":{},"error":{{"code":-32000,)"
                                             R"("message":"missing trie node"}}}})",
                                             JSON(request)["id"].Text()));
    }
    case Mishap::kLagging: {
      Remember(Forward(request));
      if (answers_.empty()) {
        return "";
      }
      // The current answer is already in the list, so a Lag of 0 gives it back. With five answers
      // and a Lag of 3, index 1 is chosen; with two, the distance shrinks to 1 and index 0 is
      // chosen.
      const size_t back = std::min<uint64_t>(fault_.Lag, answers_.size() - 1);
      const json::Value stale = JSON(answers_[answers_.size() - 1 - back]);
      // The stale result is wrapped anew under the current request's id, since a client matches
      // replies by id.
      return HTTPReply(
          "200 OK", fmt::format(R"({{"jsonrpc":"2.0","id":{},"result":{}}})",
                                JSON(request)["id"].Text(), Must(json::Marshal(stale["result"]))));
    }
    case Mishap::kRepeating: {
      const std::string reply = Forward(request);
      const json::Value result = JSON(reply)["result"];
      if (!result.IsString() || result.Text() != "0x") {
        // Only string results other than "0x" are remembered. The last one later replaces an empty
        // result, whatever the two requests asked about.
        return HTTPReply("200 OK", result.IsString() ? Remember(reply) : reply);
      }
      if (answers_.empty()) {
        return HTTPReply("200 OK", reply);
      }
      return HTTPReply("200 OK", fmt::format(R"({{"jsonrpc":"2.0","id":{},"result":{}}})",
                                             JSON(request)["id"].Text(),
                                             Must(json::Marshal(JSON(answers_.back())["result"]))));
    }
    case Mishap::kHeld:
      // Hold must be set, as calling an empty std::function throws. While it runs, no other
      // request is served.
      fault_.Hold(request);
      return HTTPReply("200 OK", Forward(request));
    case Mishap::kQuotesRequest:
      return HTTPReply("502 Bad Gateway",
                       "upstream failed for " + (fault_.Quote ? fault_.Quote(head_) : head_));
    case Mishap::kNoTransactionIndex: {
      const json::Value body = JSON(request);
      const std::string_view method = body["method"].Text();
      if (method != "eth_getTransactionReceipt" && method != "eth_getTransactionByHash") {
        return HTTPReply("200 OK", Forward(request));
      }
      return HTTPReply(
          "200 OK", fmt::format(R"({{"jsonrpc":"2.0","id":{},"result":null}})", body["id"].Text()));
    }
    case Mishap::kReceiptOnce: {
      const json::Value body = JSON(request);
      const std::string_view method = body["method"].Text();
      if (method != "eth_getTransactionReceipt" && method != "eth_getTransactionByHash") {
        return HTTPReply("200 OK", Forward(request));
      }
      const std::string hash(body["params"].At(0).Text());
      if (given_.contains(hash)) {
        return HTTPReply("200 OK", fmt::format(R"({{"jsonrpc":"2.0","id":{},"result":null}})",
                                               body["id"].Text()));
      }
      const std::string reply = Forward(request);
      // A null receipt is not recorded, so a client can poll until the transaction is mined. After
      // the first real receipt, look-ups of that hash by either method give null; a look-up of the
      // transaction itself doesn't use up the receipt.
      if (method == "eth_getTransactionReceipt" && !JSON(reply)["result"].IsNull()) {
        given_.insert(hash);
      }
      return HTTPReply("200 OK", reply);
    }
    case Mishap::kAnswers:
      return HTTPReply("200 OK", fmt::format(R"({{"jsonrpc":"2.0","id":{},{}}})",
                                             JSON(request)["id"].Text(), fault_.Answer));
    case Mishap::kOtherHash:
      // An extra byte goes in front of the field, so "0x12" becomes "0xff12", while the hash that
      // the node reported stays as it was.
      return HTTPReply("200 OK",
                       ReplaceAll(Forward(request), R"("extraData":"0x)", R"("extraData":"0xff)"));
  }
  Panic("unknown mishap");
}

std::string FaultyProxy::Forward(const std::string& request) {
  const net::Headers header = {{"Content-Type", {"application/json"}}};
  Result<net::HTTPResponse> answer =
      client_.Do(Context(), {.URL = node_, .Header = header, .Body = request});
  if (answer) {
    return std::move(answer->Body);
  }
  unanswered_ = true;
  // The text is valid JSON so that callers in Spoil can parse it as they would a reply; Answer
  // then discards what they make of it.
  return R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"no answer"}})";
}

std::string FaultyProxy::Remember(std::string answer) {
  // Without this check the error text from Forward could later be served as an old answer.
  if (!unanswered_) {
    answers_.push_back(answer);
  }
  return answer;
}

void FaultyProxy::Tell(std::string_view method, std::string_view params) {
  // The params are inserted as raw JSON, so a string must bring its own quotes. The node's reply
  // is ignored.
  Forward(fmt::format(R"({{"jsonrpc":"2.0","id":1,"method":"{}","params":[{}]}})", method, params));
}

}  // namespace cv::test
