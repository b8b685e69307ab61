// The input is an intent file.

#include "base/toml/toml.h"
#include "fuzz/support/deployment.h"
#include "fuzz/support/round_trip.h"

namespace cv::fuzz {
namespace {

constexpr std::string_view kEveryKindOfValue = R"(# A comment
a.b."c d" = [1, -2.5e3, 0xff, 0o7, 0b1, 1_000, inf, nan, true]
when = [1979-05-27T07:32:00.5-07:00, 1979-05-27, 07:32:00]
texts = ['literal', "\t\u00e9", """many\
  lines""", '''more''']
[globalDeployOverrides]
inline = {x = {y = []}}
[[chains]]
)";

/// What is written reads back as it was written. Numbers are kept as their text, so the first
/// writing may turn a float that looks like an integer into one, and can't write one beyond the
/// range of integers; from then on nothing changes.
void ExpectTOMLRoundTrip(const json::Value& document) {
  const Result<std::string> first = toml::Format(document);
  if (!first) {
    return;
  }
  const json::Value read = Must(toml::Parse(*first));
  Expect(Must(toml::Parse(Must(toml::Format(read)))) == read, "TOML reads back as written");
}

}  // namespace

const bool kTakesDocuments = true;

Start MakeStart() {
  return {
      .Seeds = {Must(toml::Marshal(*SampleState().AppliedIntent)),
                Must(toml::Marshal(SampleIntentWithOverrides())), std::string(kEveryKindOfValue)},
      .Words = {"tag://", "file://", "https://", "live", "[[", "]]", R"(""")", "'''", "\\U"}};
}

void Run(std::string_view input) {
  const Result<json::Value> document = toml::Parse(input);
  if (!document) {
    return;
  }
  ExpectTOMLRoundTrip(*document);

  auto intent = json::Decode<deployer::Intent>(*document, {.TOMLKeys = true});
  if (!intent || !intent->Check()) {
    return;
  }
  for (deployer::ChainIntent& chain : intent->Chains) {
    (void)chain.Check();
  }
  // The state file keeps the intent.
  ExpectJSONRoundTrip(*intent);

  static const deployer::State sample = SampleState();
  deployer::State state = sample;
  state.AppliedIntent = *std::move(intent);
  Inspect(state, {});
}

}  // namespace cv::fuzz
