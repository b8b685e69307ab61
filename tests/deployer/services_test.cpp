#include <csignal>

#include "base/settings.h"
#include "base/text.h"
#include "chain/signer.h"
#include "deployer/chain_id.h"
#include "deployer/dev_keys.h"
#include "deployer/interrupt.h"
#include "deployer/signer.h"
#include "deployer/stage_checks.h"
#include "support/manual_clock.h"
#include "support/matchers.h"
#include "support/paths.h"
#include "support/process.h"

namespace cv::deployer {
namespace {

TEST(ChainID, ReadsDecimalAndHex) {
  EXPECT_THAT(Parse256BitChainID("901"), Gives(HexToHash("0x0385")));
  EXPECT_THAT(Parse256BitChainID("0x385"), Gives(HexToHash("0x0385")));
  EXPECT_THAT(Parse256BitChainID("0x" + std::string(64, 'F')), Gives(MaxHash));

  const std::pair<std::string, std::string_view> refused[] = {
      {"0x", "failed to parse chain ID "},
      {"0x-1", "failed to parse chain ID -1"},
      {"0X385", "failed to parse chain ID 0X385: invalid syntax"},
      {"18446744073709551616", "failed to parse chain ID 18446744073709551616: value out of range"},
      {"0x1" + std::string(64, '0'), "0 is too large"},
  };
  for (const auto& [text, message] : refused) {
    EXPECT_THAT(Parse256BitChainID(text), FailsWith(HasSubstr(message))) << text;
  }
}

TEST(DevKeys, AgreeWithCast) {
  const auto keys = Must(devkeys::MnemonicDevKeys::New(settings::kDevMnemonic));
  const std::tuple<devkeys::Key, std::string, std::string> cases[] = {
      {ChainOperatorKey(901, devkeys::BatcherRole), "m/44'/60'/2'/901/2", "chain(901)-batcher"},
      {TessaranOperatorKey(900, devkeys::TessaranOperatorRole{5}), "m/44'/60'/1'/900/5",
       "tessaran(900)-unknown-tessaran-5"},
  };
  for (const auto& [key, path, description] : cases) {
    const test::Outcome cast =
        test::RunProgram({test::FoundryProgram("cast"),
                          {"wallet", "address", "--mnemonic", std::string(settings::kDevMnemonic),
                           "--mnemonic-derivation-path", path}});
    EXPECT_EQ(Must(keys.Address(key)).Hex(), TrimSpace(cast.Out));
    EXPECT_EQ(key.String(), description);
  }
}

TEST(Signer, SignsOnlyForItsOwnKey) {
  const crypto::PrivateKey key = Must(ParsePrivateKey("0x" + std::string(64, '1')));
  const Address owner = crypto::PubkeyToAddress(key.Public());
  const SignerFn sign = SignerFnFromBind(PrivateKeySignerFn(key, 900));
  const chain::Transaction tx = NewTx(chain::DynamicFeeTx());

  EXPECT_THAT(Sender(chain::LatestSignerForChainID(900), Must(sign(Context(), owner, tx))),
              Gives(owner));
  EXPECT_THAT(sign(Context(), Address(), tx), FailsWith(accounts::ErrNotAuthorized));
}

TEST(Interrupt, FirstSignalCancelsAndSecondIsLeftToTheSystem) {
  for (const auto& [signal, name] : {std::pair(SIGINT, "SIGINT (Ctrl-C)"), {SIGTERM, "SIGTERM"}}) {
    const WithCancelOnInterrupt context{Context()};
    EXPECT_OK(context.Err());

    std::raise(signal);
    EXPECT_THAT(context.Sleep(std::chrono::hours(1)), FailsWith(ErrCanceled));
    EXPECT_THAT(context.Cause(), FailsWith(std::string("interrupted: received ") + name));
    EXPECT_EQ(std::signal(SIGINT, SIG_DFL), SIG_DFL);
  }
}

// The bound starts with the first check, however long the stage waited for its receipts, and every
// check of the stage shares it.
TEST(StageChecks, ShareOneBoundFromTheFirstCheck) {
  test::ManualClock clock;
  const StageChecks checks(clock);
  clock.Advance(std::chrono::minutes(5));
  const TimePoint end = clock.Now() + kChecksBound;
  EXPECT_EQ(checks.Context().Deadline(), end);

  clock.Advance(kChecksBound - std::chrono::seconds(1));
  const StageChecks copy = checks;
  EXPECT_EQ(copy.Context().Deadline(), end);
  EXPECT_OK(copy.Context().Err());
  clock.Advance(std::chrono::seconds(1));
  EXPECT_THAT(checks.Context().Err(), FailsWith(ErrDeadlineExceeded));
  EXPECT_EQ(StageChecks(clock).Context().Deadline(), clock.Now() + kChecksBound);
}

}  // namespace
}  // namespace cv::deployer
