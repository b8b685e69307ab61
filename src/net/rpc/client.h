#pragma once

#include <span>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "net/rpc/client_subscription.h"
#include "net/rpc/codec.h"
#include "net/rpc/options.h"

namespace cv::rpc {

struct Service;
class ServiceRegistry;
class Transport;

/// The parameters of a call: absent for none at all, and otherwise an array.
using Params = std::optional<json::Value>;

template <class... Args>
Result<Params> MakeParams(const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return Params();
  } else {
    return Params(CV_TRY(json::ToValue(std::tie(args...))));
  }
}

/// One call of a batch.
struct BatchElem {
  std::string Method;
  Params Args;
  cv::Result<json::Value> Result = ErrMissingBatchResponse;
};

/// A JSON-RPC 2.0 client. Any number of threads may use one at a time. A call that the peer
/// refuses fails with a `JSONError` as its detail.
class Client : public std::enable_shared_from_this<Client> {
 public:
  /// Picks the transport by the URL's scheme: "http", "https", "ws", "wss", "stdio", or none for
  /// the path of a local socket. The context bounds only the dial, but its clock stays in use.
  static Result<std::shared_ptr<Client>> Dial(const Context& context, const std::string& url,
                                              ClientOptions options = {});

  /// A client over the connections that `connect` makes.
  static Result<std::shared_ptr<Client>> Dial(const Context& context, Connector connect,
                                              const ClientOptions& options = {});

  /// Calls a method and reads its result as a `T`.
  template <class T = json::Value, class... Args>
  Result<T> Call(const Context& context, std::string_view method, const Args&... args) {
    return json::Decode<T>(CV_TRY(CallWith(context, method, CV_TRY(MakeParams(args...)))));
  }

  /// Sends the calls together and sets their results. Fails only if the batch as a whole does.
  Status BatchCall(const Context& context, std::span<BatchElem> calls);

  /// Calls a method without asking for an answer.
  template <class... Args>
  Status Notify(const Context& context, std::string_view method, const Args&... args) {
    return NotifyWith(context, method, CV_TRY(MakeParams(args...)));
  }

  /// Calls "<name_space>_subscribe", and sends the notifications to `channel`, which must outlive
  /// the subscription. The context bounds only the call. A value that is no `T` ends it.
  template <class T, class... Args>
  Result<std::unique_ptr<ClientSubscription>> Subscribe(const Context& context,
                                                        const std::string& name_space,
                                                        Channel<T>& channel, const Args&... args) {
    const auto decode = [&channel](const json::Value& raw) -> Result<Inbox::Delivery> {
      T value = CV_TRY(json::Decode<T>(raw));
      return Inbox::Delivery([&channel, value = std::move(value)](const Context& open) mutable {
        return channel.Send(open, std::move(value));
      });
    };
    return SubscribeWith(context, name_space, CV_TRY(MakeParams(args...)), decode);
  }

  template <class T, class... Args>
  auto EthSubscribe(const Context& context, Channel<T>& channel, const Args&... args) {
    return Subscribe(context, "eth", channel, args...);
  }

  template <class T, class... Args>
  auto ShhSubscribe(const Context& context, Channel<T>& channel, const Args&... args) {
    return Subscribe(context, "shh", channel, args...);
  }

  /// The peer's namespaces with their versions.
  Result<std::map<std::string, std::string>> SupportedModules(const Context& context);

  /// True for every transport but HTTP.
  bool SupportsSubscriptions() const;

  /// Sets a header line of all later HTTP requests. Other transports ignore it.
  void SetHeader(const std::string& key, const std::string& value);

  /// A client of the same peer whose HTTP requests carry these lines too, in place of any with the
  /// same keys. This one's requests don't change. Other transports ignore the lines.
  std::shared_ptr<Client> WithHeaders(const net::Headers& lines);

  /// Lets the peer call a service's methods.
  Status RegisterName(const std::string& name, const Service& service);

  /// Fails waiting and later requests with `ErrClientQuit`, and ends subscriptions. Over HTTP it
  /// does nothing.
  void Close();

  ~Client();

 private:
  Client();
  Client(const Client&) = default;

  Result<json::Value> CallWith(const Context& context, std::string_view method, Params params);
  Status NotifyWith(const Context& context, std::string_view method, Params params);
  Result<std::unique_ptr<ClientSubscription>> SubscribeWith(const Context& context,
                                                            const std::string& name_space,
                                                            Params params, Inbox::Decoder decode);

  const std::shared_ptr<ServiceRegistry> services_;

  // Subscriptions share these two for their last call, and may outlive the client.
  const std::shared_ptr<std::atomic<uint32_t>> last_id_;
  std::shared_ptr<Transport> transport_;

  net::Headers header_;
};

}  // namespace cv::rpc
