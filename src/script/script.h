#pragma once

#include "script/binder/precompile.h"
#include "script/bindings.h"
#include "script/host.h"

// The two things that a deployment puts into a host for the time of a run: the script, and the
// records that it reads and fills.
namespace cv::script {

/// Takes something out of a host again when it is destroyed. The host must outlive it.
class [[nodiscard]] Cleanup {
 public:
  explicit Cleanup(std::function<void()> action) : action_(std::move(action)) {}
  Cleanup(Cleanup&& other) noexcept : action_(std::exchange(other.action_, nullptr)) {}

  ~Cleanup() {
    if (action_) {
      action_();
    }
  }

 private:
  std::function<void()> action_;
};

/// The bindings `B` of a deployed script, whose account is wiped when this is destroyed.
template <class B>
struct Script : B {
  script::Cleanup Cleanup;
};

namespace internal {

/// Calls `bind` before it deploys the script.
Result<Cleanup> DeployScript(
    Host& host, const std::string& name, const std::string& contract,
    const std::function<Status(const CallBackendFn&, const ABICheck&)>& bind);

Result<Cleanup> InstallPrecompile(Host& host, const Address& address, const std::string& label,
                                  Result<std::unique_ptr<Precompile>> precompile);

}  // namespace internal

/// Deploys a script, however large, from `ScriptDeployer` and labels it. `name` is that of its
/// source file, and `B` a record as for `MakeBindings`.
template <Described B>
Result<Script<B>> WithScript(Host& host, const std::string& name, const std::string& contract) {
  B bindings{};
  Cleanup cleanup = CV_TRY(internal::DeployScript(
      host, name, contract, [&](const CallBackendFn& backend, const ABICheck& check) {
        return internal::Hydrate(bindings, backend, check);
      }));
  return Script<B>{std::move(bindings), std::move(cleanup)};
}

/// Shows `record` to scripts at `address`, labelled with the name of its type. The record must
/// outlive the result.
template <class T>
Result<Cleanup> WithPrecompileAtAddress(Host& host, const Address& address, T& record,
                                        PrecompileOptions options = {}) {
  return internal::InstallPrecompile(host, address, TypeName<T>(), NewPrecompile(record, options));
}

}  // namespace cv::script
