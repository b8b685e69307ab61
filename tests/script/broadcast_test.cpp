/*
 * Runs scenes of a Solidity script and checks which of their calls are reported as broadcasts,
 * with what sender, nonce and gas. The host hands each record to a callback that appends it to
 * records_, while scenes that need to return an address write it into output_ through a precompile
 * bound at output_address_. Tests then compare the records, the nonce of kAlice and the log. The
 * last test needs no host and fixes the ID and the JSON form of a record.
 */
#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/keccak.h"
#include "crypto/contract_address.h"
#include "crypto/digests.h"
#include "fixture.h"

namespace cv::script {
namespace {

using testing::IsEmpty;
using testing::SizeIs;

struct Output {
  Address Result;
};
CV_RECORD(Output, CV_FIELD(Result));

/// The scenes of Frames.s.sol, in a host that is set up as for a deployment.
class FramesTest : public HostTest {
 protected:
  // Not zero, so that a nonce that was never filled in cannot pass for the first one.
  static constexpr uint64_t kFirstNonce = 7;

  // The callback captures this before records_ is constructed, so it must not run until the base
  // constructor is done.
  FramesTest()
      : HostTest({
            .OnBroadcast = [this](Broadcast record) { records_.push_back(std::move(record)); },
            .IsolateBroadcasts = true,
            .UseCreate2Deployer = true,
        }) {
    host_.SetNonce(kAlice, kFirstNonce);
  }

  std::vector<Broadcast> records_;
  const Address frames_ = Must(host_.LoadContract("Frames.s.sol", "Frames"));
  Output output_;
  const Address output_address_ = host_.NewScriptAddress();
  // Declared last, so it is destroyed first, while the host, the address and output_ that it
  // refers to still exist.
  const Cleanup bound_ =
      Must(WithPrecompileAtAddress(host_, output_address_, output_, WithFieldSetter));
};

TEST_F(FramesTest, RecordsEveryKindOfBroadcast) {
  ASSERT_OK(Call(frames_, "EveryKindOfBroadcast"));

  const Bytes code = Must(host_.Artifacts().ReadArtifact("Targets.sol", "Witness")).Bytecode.Object;
  const Hash salt = HexToHash("5A17");
  const Address factory = DeterministicDeployerAddress;
  const auto created = [](uint64_t nonce) { return crypto::CreateAddress(kAlice, nonce); };
  using enum BroadcastType::Kind;

  // Alice's nonces run from 7 to 12. The CREATE2 record names the factory as sender and leaves its
  // nonce at 0, but it still uses up Alice's nonce 10, which is why the next creation has 11.
  const std::vector<Broadcast> expected = {
      {kAlice, created(7), code, 1, {}, 0, kCreate, 7},
      {kAlice, created(7), CopyBytes(abi::SelectorOf("visit()")), 2, {}, 0, kCall, 8},
      {kAlice, kBob, {}, 3, {}, 0, kCall, 9},
      {factory, crypto::CreateAddress2(factory, salt, Keccak256(code)), code, 0, salt, 0, kCreate2},
      {kAlice, created(11), {}, 0, {}, 0, kCreate, 11},
      {kAlice, created(12), code, 0, {}, 0, kCreate, 12},
  };

  // Two slots are written, each cold and empty.
  ASSERT_THAT(records_, SizeIs(expected.size()));
  // Setting an empty slot costs 20,000 gas and its first access 2,100, so two of them take 44,200
  // before anything else is counted.
  EXPECT_GT(records_[1].GasUsed, 2 * 22'100);
  for (Broadcast& record : records_) {
    // Gas is zero exactly for the two records without input. It is then cleared, as the expected
    // records carry none.
    EXPECT_EQ(record.GasUsed == 0, record.Input.empty());
    record.GasUsed = 0;
  }
  EXPECT_EQ(Must(json::Marshal(records_, {.Indent = true})),
            Must(json::Marshal(expected, {.Indent = true})));
  // One past the last nonce used, 12.
  EXPECT_EQ(host_.GetNonce(kAlice), 13);
}

TEST_F(FramesTest, CallsWithoutARecordTakeNoNonce) {
  ASSERT_OK(Call(frames_, "CallsThatAreNotBroadcast", output_address_));

  EXPECT_THAT(records_, IsEmpty());
  EXPECT_EQ(host_.GetNonce(kAlice), kFirstNonce);
  EXPECT_EQ(output_.Result, kBob);
  EXPECT_THAT(log_.Text(), HasSubstr("Cannot broadcast a delegate-call."));
  EXPECT_THAT(log_.Text(), HasSubstr(R"(msg="3 items" sender=)" + DefaultSenderAddr.Hex()));
}

TEST_F(FramesTest, OneShotBroadcastEndsWithATransferOrAStaticCall) {
  ASSERT_OK(Call(frames_, "OneShotBroadcasts", output_address_));

  ASSERT_THAT(records_, SizeIs(1));
  EXPECT_EQ(records_[0].To, kBob);
  EXPECT_EQ(host_.GetNonce(kAlice), kFirstNonce + 1);
}

TEST_F(FramesTest, PranksReplaceSenderAndOrigin) {
  const abi::Selector pranks = abi::SelectorOf("pranks()");
  // Bob needs the balance first, since the call below sends 9 along with it.
  ASSERT_OK(host_.ImportAccount(kBob, {.Balance = 9}));

  EXPECT_OK(host_.Call(kBob, frames_, pranks, kHostGas, 9).Status) << log_.Text();
  EXPECT_THAT(records_, IsEmpty());
}

TEST_F(FramesTest, MisuseFailsTheCallAndNothingElse) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"PrankInBroadcast", "err: you have an active broadcast; broadcasting and pranks are not"},
      {"BroadcastInPrank", "err: you have an active prank; broadcasting and pranks are not"},
      {"StopBroadcastInPrank", "err: no broadcast in progress to stop"},
      {"BroadcastCallCode", "unexpected broadcast operation CALLCODE"},
      {"BroadcastAtTheLastNonce", "nonce uint64 overflow"},
      {"OverdrawRefund", "Refund counter below zero"},
      {"RevertAfterBroadcast", "revert: too late"},
      {"RevertAfterDump", "revert: too late"},
      {"SwallowRevertAfterBroadcast", "cannot be reverted"},
      {"SwallowRevertAfterDump", "cannot be reverted"},
  };
  // The same host serves all scenes. Running Pranks after each failure shows that no prank or
  // broadcast was left active, which would make it fail.
  for (const auto& [scene, message] : cases) {
    EXPECT_THAT(Call(frames_, scene), FailsWith(HasSubstr(message))) << scene;
    EXPECT_OK(Call(frames_, "Pranks")) << "after " << scene;
  }
}

TEST_F(FramesTest, FrameGoesOnAfterABroadcastOrADump) {
  EXPECT_OK(Call(frames_, "WritesAcrossResets"));
}

TEST_F(FramesTest, BroadcastThatRevertsKeepsItsNonce) {
  ASSERT_OK(Call(frames_, "SwallowRevertedBroadcast"));

  // The broadcast that reverted still has its record and nonce 7, so the one after it gets 8.
  ASSERT_THAT(records_, SizeIs(2));
  EXPECT_EQ(records_[0].Nonce, kFirstNonce);
  EXPECT_EQ(records_[1].Nonce, kFirstNonce + 1);
}

TEST_F(FramesTest, RevertUndoesCheatsOnTheStateAlone) {
  EXPECT_OK(Call(frames_, "SwallowRevertAfterCheats"));
}

TEST(Broadcast, HasAnIDAndAJSONForm) {
  Broadcast record = {kAlice, kBob, {0xAB}, 0x100, MaxHash, 21'000, BroadcastType::kCreate2, 5};
  const Bytes nonce = FromHex("0000000000000005");
  // The ID hashes the fields end to end: input ab, then the value 0x100 as its shortest big-endian
  // form 0100, the salt, and the nonce as eight bytes. Gas and type take no part.
  EXPECT_EQ(record.ID(), crypto::Sha256(Concat(kAlice, kBob, FromHex("ab0100"), MaxHash, nonce)));

  const std::string text =
      fmt::format(R"({{"from":"{}","to":"{}","input":"0xab","value":"0x100","salt":"{}",)"
                  R"("gasUsed":21000,"type":"create2","nonce":5}})",
                  kAlice.MarshalText(), kBob.MarshalText(), MaxHash);
  EXPECT_THAT(json::Marshal(record), Gives(text));
  EXPECT_THAT(json::Unmarshal<Broadcast>(text), Gives(record));
  // The type is matched by case, and the message shows the refused text in hex: 43616c6c is
  // "Call".
  EXPECT_THAT(json::Unmarshal<Broadcast>(R"({"type":"Call"})"),
              FailsWith("field type: unrecognized broadcast type bytes: 43616c6c"));

  // A value of zero has no bytes in the shortest form, so it adds nothing to the hash.
  record.Value = 0;
  EXPECT_EQ(record.ID(), crypto::Sha256(Concat(kAlice, kBob, record.Input, MaxHash, nonce)));
}

}  // namespace
}  // namespace cv::script
