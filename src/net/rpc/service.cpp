/*
 * Keeps callbacks in two tables, one for plain methods and one for subscriptions, both keyed by
 * service and method name. Lookups hand out a copy of the callback, so it can run without the
 * registry's lock and outlives a replacement in the table.
 */
#include "net/rpc/service.h"

namespace cv::rpc {

// `most` counts the parameters before the first argument too: a callback with two arguments that
// starts at index 1 allows three.
Status internal::CheckArguments(const json::Value& params, size_t most) {
  if (!params.IsNull() && !params.IsArray()) {
    return Error("non-array args");
  }
  return params.Size() > most ? Errorf("too many arguments, want at most {}", most) : Status();
}

Status ServiceRegistry::RegisterName(const std::string& name, const Service& service) {
  // Both checks come before the tables are touched, so a refused service leaves nothing behind.
  if (name.empty()) {
    return Errorf("no service name for type {}", service.Type);
  }
  if (service.Callbacks.empty() && service.Subscriptions.empty()) {
    return Errorf("service {} doesn't have any suitable methods/subscriptions to expose",
                  service.Type);
  }

  const MutexLock lock(mutex_);
  for (const auto& [method, callback] : service.Callbacks) {
    callbacks_[{name, method}] = callback;
  }
  for (const auto& [method, callback] : service.Subscriptions) {
    subscriptions_[{name, method}] = callback;
  }
  return {};
}

Callback ServiceRegistry::FindMethod(std::string_view method) const {
  // Only the first "_" separates: "a_b_c" is method "b_c" of service "a". A service whose own name
  // holds a "_" can't be found this way.
  const size_t split = method.find('_');
  if (split == std::string_view::npos) {
    return nullptr;
  }
  const MutexLock lock(mutex_);
  return Find(callbacks_, Table::key_type(method.substr(0, split), method.substr(split + 1)));
}

Callback ServiceRegistry::FindSubscription(const std::string& service,
                                           const std::string& name) const {
  const MutexLock lock(mutex_);
  return Find(subscriptions_, {service, name});
}

Callback ServiceRegistry::Find(const Table& table, const Table::key_type& key) const {
  const auto found = table.find(key);
  return found == table.end() ? nullptr : found->second;
}

}  // namespace cv::rpc
