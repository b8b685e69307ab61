#pragma once

#include <map>

#include "base/json/decode.h"
#include "base/mutex.h"
#include "net/rpc/notifier.h"

namespace cv::rpc {

class Client;

/// What a served method knows of its call.
struct CallInfo {
  cv::Context Context;  ///< Ends with the call or the connection.
  PeerInfo Peer;
  rpc::Client* Client = nullptr;  ///< For calling the peer back; a method must not close it.
  std::shared_ptr<rpc::Notifier> Notifier;  ///< Only in a subscribe call.
};

/// A method with its arguments.
using Invocation = std::function<Result<json::Value>(const CallInfo&)>;

/// Reads a method's arguments from the parameters of a call, from the one at index `first` on.
using Callback = std::function<Result<Invocation>(const json::Value& params, size_t first)>;

namespace internal {

Status CheckArguments(const json::Value& params, size_t most);

template <class T>
Status ReadArgument(const json::Value& params, size_t index, T& out) {
  if (index >= params.Size()) {
    return Nullable<T> ? Status() : Errorf("missing value for required argument {}", index);
  }
  CV_TRY(json::DecodeInto(params.At(index), out), "invalid argument {}", index);
  return {};
}

template <class T>
Result<json::Value> EncodeResult(const Result<T>& result) {
  CV_TRY(result);
  if constexpr (std::is_void_v<T>) {
    return json::Value();
  } else {
    return json::ToValue(*result).map_error(
        [](const Error& error) { return CodedError(kInternalError, error.String()); });
  }
}

}  // namespace internal

/// The callback of a function whose parameters after the first are read from JSON by position.
/// Optional ones at the end may be left out.
template <class T, class... Args>
Callback MakeCallback(std::function<Result<T>(const CallInfo&, Args...)> method) {
  return
      [method = std::move(method)](const json::Value& params, size_t index) -> Result<Invocation> {
        Status read = internal::CheckArguments(params, index + sizeof...(Args));
        std::tuple<std::decay_t<Args>...> args;
        std::apply(
            [&](auto&... arg) {
              ((read = read ? internal::ReadArgument(params, index++, arg) : read), ...);
            },
            args);
        CV_TRY(read);

        return Invocation([method, args](const CallInfo& call) {
          return internal::EncodeResult(
              std::apply([&](const auto&... arg) { return method(call, arg...); }, args));
        });
      };
}

/// The methods that one object offers to a peer.
struct Service {
  std::string Type;  ///< Names the object in errors.
  std::map<std::string, Callback> Callbacks;
  std::map<std::string, Callback> Subscriptions;

  /// Adds a function `Result<T>(const CallInfo&, Args...)` under its name, whose first letter is
  /// put in lower case. One that gives a `Subscription` is reached through a subscribe call.
  template <class Method>
  Service& Add(std::string_view name, Method method) {
    std::function function(std::move(method));
    constexpr bool kSubscribes =
        std::same_as<typename decltype(function)::result_type, Result<Subscription>>;
    (kSubscribes ? Subscriptions : Callbacks)[LowerFirst(name)] = MakeCallback(std::move(function));
    return *this;
  }
};

/// A service as it is offered for registration.
struct API {
  std::string Namespace;
  std::string Version;
  rpc::Service Service;
  bool Public = false;
  bool Authenticated = false;
};

/// Services by name. Any thread may use a registry.
class ServiceRegistry {
 public:
  /// Adds to what the name already offers, and replaces methods of equal names.
  Status RegisterName(const std::string& name, const Service& service);

  /// Looks up "<service>_<method>". Empty if there is no such method.
  Callback FindMethod(std::string_view method) const;

  Callback FindSubscription(const std::string& service, const std::string& name) const;

 private:
  using Table = std::map<std::pair<std::string, std::string>, Callback>;

  Callback Find(const Table& table, const Table::key_type& key) const
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  mutable Mutex mutex_;
  Table callbacks_ ABSL_GUARDED_BY(mutex_);
  Table subscriptions_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::rpc
