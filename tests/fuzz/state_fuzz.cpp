// The input is a state file, and then the allocations that it would hold packed.

#include "fuzz/support/deployment.h"
#include "fuzz/support/round_trip.h"

namespace cv::fuzz {
namespace {

constexpr std::string_view kAllocs = R"({
"0x00000000000000000000000000000000000000aa":{"balance":"0x1","nonce":"0x2","code":"0x60","storage":{
"0x0000000000000000000000000000000000000000000000000000000000000001":
"0x0000000000000000000000000000000000000000000000000000000000000002"}},
"0x00000000000000000000000000000000000000bb":{"balance":"0x0"}})";

}  // namespace

const bool kTakesDocuments = true;

Start MakeStart() {
  deployer::State overridden = SampleState();
  overridden.AppliedIntent = SampleIntentWithOverrides();
  return {.Seeds = {JoinHalves(Must(json::Marshal(SampleState())), kAllocs),
                    JoinHalves(Must(json::Marshal(overridden)), "{}"),
                    JoinHalves(R"({"version":1})", kAllocs)}};
}

void Run(std::string_view input) {
  const auto [state_text, allocs_text] = Halves(input);
  const auto allocs = json::Unmarshal<chain::ForgeAllocs>(std::string(allocs_text));
  if (allocs) {
    ExpectJSONRoundTrip(*allocs);
  }

  if (const auto state = json::Unmarshal<deployer::State>(std::string(state_text))) {
    ExpectJSONRoundTrip(*state);
    Inspect(*state, allocs.value_or(chain::ForgeAllocs()).Accounts);
  }
}

}  // namespace cv::fuzz
