/*
 * Puts a script contract or a precompile into a host and returns a `Cleanup` that takes it out
 * again. A script is bound to the address it is going to have, then created there, then registered
 * under its name. The caller must keep the `Cleanup` for as long as the script or precompile is in
 * use.
 */
#include "script/script.h"

#include "base/defer.h"
#include "base/text.h"
#include "crypto/contract_address.h"
#include "state/state_db.h"

namespace cv::script::internal {

Result<Cleanup> DeployScript(
    Host& host, const std::string& name, const std::string& contract,
    const std::function<Status(const CallBackendFn&, const ABICheck&)>& bind) {
  const Artifact artifact =
      CV_TRY(host.Artifacts().ReadArtifact(name, contract), "could not load script artifact");
  // The address follows from the deployer and its nonce, so it has to be worked out before
  // `Create` uses that nonce up.
  const Address expected = crypto::CreateAddress(ScriptDeployer, host.GetNonce(ScriptDeployer));

  const auto has_function = [&](std::string_view signature) {
    return std::ranges::any_of(artifact.ABI.Methods,
                               [&](const auto& method) { return method.second.Sig == signature; });
  };
  // Binding comes before creation, so a record that does not fit the ABI fails while the host
  // still has no script account.
  CV_TRY(bind(host.ScriptBackendFn(expected), has_function), "failed to make bindings");

  host.EnforceMaxCodeSize(false);
  // Runs on each return below, also when `Create` fails.
  const Defer restore_limit([&] { host.EnforceMaxCodeSize(true); });

  const Address address =
      CV_TRY(host.Create(ScriptDeployer, artifact.Bytecode.Object), "failed to deploy script");
  if (address != expected) {
    return Errorf("deployed to unexpected address {}, expected {}", address, expected);
  }
  // Forge writes empty code for an abstract contract or an interface, and a call to an account
  // without code succeeds: the script would seem to have run and given only zeros.
  if (host.State().GetCodeSize(address) == 0) {
    host.Wipe(address);
    return Errorf("script artifact {} has no code", Quote(ArtifactPath(name, contract)));
  }

  host.RememberArtifact(address, artifact, contract);
  host.Label(address, contract);
  return Cleanup([&host, address] { host.Wipe(address); });
}

Result<Cleanup> InstallPrecompile(Host& host, const Address& address, const std::string& label,
                                  Result<std::unique_ptr<Precompile>> precompile) {
  // An override is not replaced, because the cleanup clears the address and could not bring an
  // earlier one back.
  if (host.HasPrecompileOverride(address)) {
    return Errorf("already have existing precompile override at {}", address);
  }

  // A failed construction returns before `SetPrecompile` is called.
  host.SetPrecompile(address, CV_TRY(std::move(precompile), "failed to construct precompile"));
  host.Label(address, label);
  return Cleanup([&host, address] { host.SetPrecompile(address, nullptr); });
}

}  // namespace cv::script::internal
