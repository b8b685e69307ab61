#pragma once

#include "script/script.h"
#include "support/log_capture.h"
#include "support/matchers.h"
#include "support/paths.h"

namespace cv::script {

// As the Solidity of the test project names them.
inline constexpr Address kAlice = HexToAddress("0xA11CE");
inline constexpr Address kBob = HexToAddress("0xB0B");

inline constexpr char kProject[] = "script_project";

inline ArtifactsFS ProjectArtifacts() { return {StatDirFs(test::ForgeDir(kProject) / "out")}; }

/// A host with cheatcodes over the test project.
class HostTest : public testing::Test {
 protected:
  explicit HostTest(HostOptions options = {})
      : host_(log_.Logger(), ProjectArtifacts(), {}, std::move(options)) {
    Must(host_.EnableCheats());
  }

  /// Calls a function whose signature follows from the arguments.
  template <class R = void>
  Result<R> Call(const Address& to, std::string_view name, const auto&... arguments) {
    std::function<Result<R>(decltype(arguments)...)> function;
    CV_TRY(internal::HydrateField(function, name, host_.ScriptBackendFn(to), {}));
    return function(arguments...);
  }

  test::LogCapture log_;
  Host host_;
};

}  // namespace cv::script
