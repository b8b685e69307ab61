/*
 * Checks gas under the Verkle rules, where a frame pays for each part of the state tree it adds to
 * the witness. Expected prices are sums of a few constants, with the price of the plain
 * instructions written as a number. The witness lives in the EVM across calls until `Reset`, so
 * most cases start with a fresh machine, and some tests call twice on purpose.
 */
#include "base/keccak.h"
#include "crypto/contract_address.h"
#include "machine.h"
#include "support/log_capture.h"

namespace cv::evm {
namespace {

using testing::Not;

constexpr uint64_t kRead = 200;
constexpr uint64_t kWrite = 500;
constexpr uint64_t kBranchRead = 1900;
constexpr uint64_t kBranchWrite = 3000;
// What the first read in a new branch costs: 1,900 + 200 = 2,100. Further reads in that branch
// cost 200 each.
constexpr uint64_t kFirstRead = kBranchRead + kRead;

// Gives raw bytes to the assembler. The spaces around them let the text be joined to other code.
std::string Repeat(std::string_view byte, size_t count) {
  return fmt::format(" #{} ", fmt::join(std::vector(count, byte), ""));
}

// Code is charged in chunks of 31 bytes: 31 JUMPDESTs cost just their 31 gas, and the 32nd adds a
// read. Push data counts too, so a PUSH1 at byte 30 reaches the second chunk. Slots 0 to 63 share
// the branch of the account's header, which is why slot 64 costs a full first read.
TEST(VerkleRules, ChargeForWhatIsNewToTheWitness) {
  const std::pair<std::string, uint64_t> cases[] = {
      {"0 SLOAD 0 SLOAD", 6 + kRead + 100},
      {"64 SLOAD", 3 + kFirstRead},
      {"1 0 SSTORE 2 0 SSTORE", 12 + kRead + kBranchWrite + kWrite + 100},
      {"0xcc BALANCE 0xcc EXTCODESIZE 0xcc EXTCODEHASH", 9 + kFirstRead + 100 + kRead},
      {"1 EXTCODESIZE 1 EXTCODEHASH", 6},
      {"64 0 0 0xcc EXTCODECOPY", 24 + kFirstRead + 2 * kRead},
      {"32 31 0 CODECOPY" + Repeat("00", 60), 18 + 2 * kRead},
      {Repeat("5b", 31), 31},
      {Repeat("5b", 32), 32 + kRead},
      {Repeat("5b", 30) + "1", 33 + kRead},
      {"PUSH32" + Repeat("ff", 32), 3 + kRead},
      {"1 SELFDESTRUCT", 5003},
      {"0xbb SELFDESTRUCT", 5003 + kRead + kBranchWrite + kWrite},
      {"0xcc SELFDESTRUCT", 5003 + kRead + kFirstRead + 2 * (kBranchWrite + kWrite)},
      {"0 0 0 0 0 0xcc GAS CALL", 20 + kFirstRead + kRead},
      {"0 0 0 0 0 0xdd GAS CALL", 20 + kFirstRead + kRead},
      {"0 0 0 0 1 0xcc GAS CALL",
       20 + 2 * kRead + kFirstRead + 2 * (kBranchWrite + kWrite) + 100 - 2300},
      {"0 0 0 0 4 GAS STATICCALL", 17 + 15},
      {"0 0 0 CREATE", 1009 + kFirstRead + kRead + kBranchWrite + 2 * kWrite},
  };
  for (const auto& [code, gas] : cases) {
    Machine machine(Fork::kVerkle);
    machine.State.SetBalance(kMain, 1, BalanceChangeUnspecified);
    // Forty bytes span two chunks, so copying this code adds two reads. They are all STOP, so a
    // call to it ends at once and its unspent stipend of 2,300 comes back.
    machine.Install(kOther, Repeat("00", 40));

    const CallResult result = machine.Run(code);
    EXPECT_OK(result.Status) << code;
    // Entering the code of kMain costs a first read before any instruction runs.
    EXPECT_EQ(kPlentyOfGas - result.GasLeft, kFirstRead + gas) << code;
  }
}

// Without a balance the call is refused, but the code goes on and succeeds. The second run finds
// everything in the witness and pays 21 for seven pushes and 100 for the call. A stipend handed
// back here would show as extra gas.
TEST(VerkleRules, MakeNoGasOutOfTheStipend) {
  for (const std::string_view call : {"0 0 0 0 1 0xbb 0 CALL", "0 0 0 0 1 0xbb 0 CALLCODE"}) {
    Machine machine(Fork::kVerkle);
    ASSERT_OK(machine.Run(call).Status) << call;
    EXPECT_EQ(machine.Call(kPlentyOfGas).GasLeft, kPlentyOfGas - 21 - 100) << call;
  }
}

TEST(VerkleRules, FailWhereTheWitnessCannotBePaidFor) {
  const std::pair<std::string, uint64_t> cases[] = {
      {"STOP", kFirstRead - 1},
      {"PUSH32" + Repeat("ff", 32), kFirstRead + 3 + kRead - 1},
      {"1 0 0 0xbb EXTCODECOPY 1 31 0 0xbb EXTCODECOPY" + Repeat("00", 20), kFirstRead + 400},
  };
  for (const auto& [code, gas] : cases) {
    EXPECT_THAT(Machine(Fork::kVerkle).Run(code, gas).Status, FailsWith(ErrOutOfGas)) << code;
  }

  // A call to an account that does not exist also pays for the proof of its absence.
  const CallResult absent = Machine(Fork::kVerkle).Call(kFirstRead + kRead - 1);
  EXPECT_THAT(absent.Status, FailsWith(ErrOutOfGas));
  EXPECT_EQ(absent.GasLeft, 0);
}

// The steps end at 2,300, 6,300 and 7,709 gas. The last one runs the init code for 9 and then
// reads and writes two chunks, as 32 bytes do not fit into 31. Failing in the second step leaves
// the nonce of the new account at 1, while failing in the third undoes it.
TEST(VerkleRules, ChargeACreationInThreeSteps) {
  constexpr uint64_t kCheck = kFirstRead + kRead;
  constexpr uint64_t kInit = kCheck + kBranchWrite + 2 * kWrite;
  constexpr uint64_t kAll = kInit + 9 + 2 * (kRead + kWrite);
  const Address address = crypto::CreateAddress(kSender, 0);
  const struct {
    uint64_t Gas;
    std::string_view Failure;
    uint64_t NonceLeft;
  } cases[] = {
      {kCheck - 1, ErrOutOfGas.String(), 0},
      {kInit - 1, ErrOutOfGas.String(), 1},
      {kAll - 1, ErrCodeStoreOutOfGas.String(), 0},
      {kAll, "", 1},
  };
  for (const auto& [gas, failure, nonce] : cases) {
    Machine machine(Fork::kVerkle);
    const CreateResult result = machine.Evm.Create(kSender, Assemble("32 0 RETURN"), gas, 0);
    EXPECT_EQ(result.Status ? "" : result.Status.error().String(), failure) << gas;
    EXPECT_EQ(result.GasLeft, 0) << gas;
    EXPECT_EQ(machine.State.GetNonce(address), nonce) << gas;
  }
}

TEST(VerkleRules, FindCollisionsWithoutCallingTheZeroStorageRootAnError) {
  const test::RootLogCapture logs;
  Machine machine(Fork::kVerkle);
  const Bytes init_code = Assemble("32 0 RETURN");
  const Address address = crypto::CreateAddress2(kSender, Hash(), Keccak256(init_code));
  // Commits and reopens the state, so that accounts are read back from the tree. The EVM must be
  // reset as well, to work on the new state.
  const auto next_block = [&] {
    const Hash root = Must(machine.State.Commit(0, true));
    machine.State = Must(state::StateDB::New(root, machine.State.Database()));
    machine.Evm.Reset({}, machine.State);
  };

  // A balance alone does not make the address taken, so the first creation succeeds. The second
  // has the same salt and init code, thus the same address, and now finds a contract there.
  machine.State.SetBalance(address, 1, BalanceChangeUnspecified);
  next_block();
  const CreateResult created = machine.Evm.Create2(kSender, init_code, kPlentyOfGas, 0, 0);
  ASSERT_OK(created.Status);
  EXPECT_EQ(created.ContractAddress, address);

  next_block();
  EXPECT_THAT(machine.Evm.Create2(kSender, init_code, kPlentyOfGas, 0, 0).Status,
              FailsWith(ErrContractAddressCollision));
  EXPECT_THAT(logs.Text(), Not(HasSubstr("Zero trie root hash!")));
}

TEST(VerkleRules, ForgetTheWitnessWithTheTransaction) {
  Machine machine(Fork::kVerkle);
  EXPECT_EQ(machine.Run("STOP", kFirstRead).GasLeft, 0);
  // The same call is free now, since its chunk is already in the witness.
  EXPECT_EQ(machine.Call(kFirstRead).GasLeft, kFirstRead);
  machine.Evm.Reset({}, machine.State);
  EXPECT_EQ(machine.Call(kFirstRead).GasLeft, 0);
}

TEST(VerkleRules, CanBeAnExtraEIP) {
  Machine machine(Fork::kCancun, {.ExtraEips = {4762}});
  // The entry into the code is not charged here, so SSTORE pays for its whole branch: 1,900 + 200
  // + 3,000 + 500 = 5,600. The two PUSH0 add 4.
  EXPECT_EQ(kPlentyOfGas - machine.Run("PUSH0 PUSH0 SSTORE").GasLeft, 4 + 5600);
}

}  // namespace
}  // namespace cv::evm
