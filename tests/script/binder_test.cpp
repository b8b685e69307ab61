/*
 * Checks how a plain C++ record becomes a precompile that answers ABI calls. CV_RECORD says which
 * members get getters, and Operations() lists functions whose C++ types yield the ABI signatures.
 * The Binder fixture sends calldata to a precompile made over its ledger_ and hands back the
 * output or the decoded revert reason, so what one call changes in ledger_ is there for the next.
 * The last test makes no calls: it checks what is refused while a function table is built.
 */
#include "codec/abi/revert.h"
#include "script/binder/precompile.h"
#include "support/matchers.h"

namespace cv::script {
namespace {

using testing::EndsWith;

struct Network {
  Bytes ToABI() const { return {1, 2, 3}; }
};

struct Roles {
  Address Owner;

  static std::vector<Operation<Roles>> Operations() {
    return {{"IsOwner", [](const Roles& roles, Address who) { return who == roles.Owner; }}};
  }
};
CV_RECORD(Roles, CV_FIELD(Owner));

struct Hidden {
  uint64_t Secret = 0;
};
CV_RECORD(Hidden, CV_FIELD(Secret));

// The operations of a base are answered too: isOwner(address) comes from Roles and is missing from
// the list below.
struct Ledger : Hidden, Roles {
  U256 Sum;
  uint32_t Scalar = 7;
  std::optional<BigInt> Limit;
  Network Target;
  Address Private;

  void Add(const U256& amount) { Sum += amount; }
  std::tuple<U256, std::string> Report(std::string_view title) const {
    return {Sum, std::string(title)};
  }

  // A suffix such as 1003e2d2 is the selector of add(uint256). It is left out of the ABI name and
  // compared with the computed selector, so a change of the parameter types calls for a new
  // suffix.
  static std::vector<Operation<Ledger>> Operations() {
    return {
        {"Add_1003e2d2", &Ledger::Add},
        {"Report", &Ledger::Report},
        {"Decrement", [](Ledger&, const ABIInt256& number) { return ABIInt256(number - 1); }},
        {"Echo", [](Ledger&, std::vector<Hash> all) -> Result<std::vector<Hash>> { return all; }},
        {"Refuse", [text = "no"](Ledger&) -> Status { return Error(text); }},
    };
  }
};
// NoGetter() on the group keeps secret() out, and WithGetter() replaces the derived name, so that
// basefeeScalar() answers and scalar() does not.
CV_RECORD(Ledger, CV_GROUP(Hidden).NoGetter(), CV_GROUP(Roles), CV_FIELD(Sum),
          CV_FIELD(Scalar).WithGetter("basefeeScalar"), CV_FIELD(Limit), CV_FIELD(Target),
          CV_FIELD(Private).NoGetter());

Bytes Encoded(const auto&... values) { return Must(EncodeValues(values...)); }

class Binder : public testing::Test {
 protected:
  /// The return data, or the reason of the revert.
  Result<Bytes> Call(ByteView input) {
    // The precompile is made anew for each call, so a test can change options_ at any point before
    // calling.
    const evm::Outcome outcome = Must(NewPrecompile(ledger_, options_))->Run(input);
    if (outcome.Status) {
      return outcome.Output;
    }
    EXPECT_TRUE(outcome.FailedWith(evm::ErrExecutionReverted));
    return Error(Must(abi::UnpackRevert(outcome.Output)));
  }

  Result<Bytes> Call(std::string_view signature, const Bytes& data = {}) {
    return Call(Concat(abi::SelectorOf(signature), data));
  }

  Ledger ledger_;
  PrecompileOptions options_;
};

TEST_F(Binder, CallsOperationsByTheSignaturesOfTheirTypes) {
  // The second word, true, is surplus: decoding takes the one declared argument and ignores the
  // rest.
  EXPECT_THAT(Call("add(uint256)", Encoded(U256(5), true)), Gives(Bytes()));
  EXPECT_THAT(Call("report(string)", Encoded("sum")), Gives(Encoded(U256(5), "sum")));
  // Zero less one is -1, 32 bytes of 0xff in two's complement; -1 less one is -2, which reads as
  // U256::Max() - 1 when unsigned.
  EXPECT_THAT(Call("decrement(int256)", Bytes(32)), Gives(Bytes(32, 0xff)));
  EXPECT_THAT(Call("decrement(int256)", Bytes(32, 0xff)), Gives(Encoded(U256::Max() - 1)));

  // The layout of a dynamic array: the offset of its data (32), its length (2), then the two
  // elements.
  const Bytes hashes = Encoded(U256(32), U256(2), MaxHash, Hash());
  EXPECT_THAT(Call("echo(bytes32[])", hashes), Gives(hashes));

  ledger_.Owner = MaxAddress;
  EXPECT_THAT(Call("isOwner(address)", Encoded(MaxAddress)), Gives(Encoded(true)));
}

TEST_F(Binder, RevertsWithTheReason) {
  EXPECT_THAT(Call(FromHex("aabbcc")), FailsWith("expected at least 4 bytes, but got 'aabbcc'"));
  EXPECT_THAT(Call(FromHex("deadbeef00")), FailsWith("unrecognized 4 byte signature: deadbeef"));
  EXPECT_THAT(Call("refuse()", {1}), FailsWith("failed to run Refuse, ABI: \"refuse()\", err: no"));
  EXPECT_THAT(Call("add(uint256)", {1}),
              FailsWith(HasSubstr("run Add_1003e2d2, ABI: \"add(uint256)\", err: failed to decode "
                                  "input: 01\nerr: abi: ")));
}

TEST_F(Binder, ReadsLiveMembers) {
  options_ = WithFieldsOnly;
  EXPECT_THAT(Call("basefeeScalar()"), Gives(Encoded(U256(7))));
  // ToABI() supplies the return data as it is, three bytes without padding to a word.
  EXPECT_THAT(Call("target()"), Gives(Bytes{1, 2, 3}));
  // Unlike an operation, a getter refuses surplus input.
  EXPECT_THAT(Call("sum()", {0xab}), FailsWith(EndsWith("unexpected input: ab")));
  EXPECT_THAT(Call("limit()"), FailsWith(HasSubstr("method limit() failed to pack return data")));
  ledger_.Limit = 9;
  EXPECT_THAT(Call("limit()"), Gives(Encoded(U256(9))));

  for (const char* absent : {"scalar()", "secret()", "private()", "refuse()", "isOwner(address)",
                             "set(bytes4,address)"}) {
    EXPECT_THAT(Call(absent), FailsWith(HasSubstr("unrecognized 4 byte signature"))) << absent;
  }
}

TEST_F(Binder, SetsAddressMembersAlone) {
  options_ = WithFieldSetter;
  // The input must be two words. The selector fills the first four bytes of word one and the rest
  // must be zero; sum() fails as it is no address, private() as it has no getter.
  const std::pair<Bytes, std::string> refused[] = {
      {Bytes(63), "cannot set address field to 63 bytes"},
      {Bytes(64, 1), "unexpected selector content, input: 0101"},
      {Encoded(abi::SelectorOf("sum()"), MaxAddress), "unknown address field selector 0x853255cc"},
      {Encoded(abi::SelectorOf("private()"), MaxAddress), "unknown address field selector"},
  };
  for (const auto& [data, message] : refused) {
    EXPECT_THAT(Call("set(bytes4,address)", data), FailsWith(HasSubstr(message)));
  }

  // The twelve high bytes of the address word are set here too, and they are dropped rather than
  // refused.
  EXPECT_OK(Call("set(bytes4,address)", Encoded(abi::SelectorOf("owner()"), MaxHash)));
  EXPECT_EQ(ledger_.Owner, MaxAddress);
}

TEST(FunctionTable, RefusesMisnamedAndConflictingFunctions) {
  // The numbers in the messages follow the order of names, not of insertion: Able_1 is appended
  // after IsOwner yet is method 0, while _1 is method 1.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"_1", "method 1 (_1): ABI method name of _1 must not be empty"},
      {"Able_1", "method 0 (Able_1): expected variant suffix"},
      {"Sum_00000000", "853255cc for ABI signature sum() of method Sum_00000000, but found 0000"},
      {"Owner", "failed to setup struct field Owner (type Address): field Owner conflicts with"},
  };
  for (const auto& [name, message] : cases) {
    RecordDescription record = Describe<Roles>();
    record.Operations.push_back(Operation<Roles>(name, [](Roles&) {}));
    EXPECT_THAT(FunctionTable::New(record, false), FailsWith(HasSubstr(message)));
  }
}

}  // namespace
}  // namespace cv::script
