#include <atomic>
#include <csignal>
#include <cstring>
#include <random>
#include <ranges>

#include "deployer/apply.h"
#include "e2e/faulty_proxy.h"
#include "e2e/live_chain.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/peer.h"

// A tour of the ways in which an operator's world interrupts a live deployment: each interrupted
// run is followed by plain reruns, and the end has to be that of an undisturbed run. The random
// trials are drawn from seeds that a failure names; CV_TOUR_TRIALS sets how many there are and
// makes every table take all of its cases, and CV_TOUR_SEED=<seed> CV_TOUR_TRIALS=1 replays one.
// Only the runs that are killed are programs of their own, on the real clock; the others run in
// this process on a clock that skips their pauses, at which a node that mines only when told is
// told to.
namespace cv::test {
namespace {

using namespace std::chrono_literals;

constexpr int kMostReruns = 4;
constexpr std::string_view kPublished = "Transaction successfully published";

/// For a proxy that only tells whether the node is at work.
const Fault kNoFault = {
    .Mishap = Mishap::kHeld, .Method = std::string(kEveryMethod), .Spared = Fault::kForGood};

/// What a node that mines only when told does at a pause of a run: whether it mined a block.
using AtPause = std::function<bool()>;

/// Runs `apply` in this process against the node behind `proxy`, on a clock that skips the run's
/// pauses and stands still while the node is at work.
Status ApplyHere(const LiveChain& l1, const Workdir& workdir, FaultyProxy& proxy,
                 const log::Logger& logger, const AtPause& at_pause = {}) {
  ManualClock clock;
  const deployer::ApplyConfig config = {.L1RPCUrl = "http://" + proxy.Host(),
                                        .Workdir = workdir.Name(),
                                        .PrivateKey = l1.Key(),
                                        .Logger = logger};
  auto run = InBackground([&] { return deployer::Apply(Context(clock), config); });
  while (run.wait_for(5ms) != std::future_status::ready) {
    if (proxy.WasIdle() && clock.Sleepers(/*within=*/60s) > 0 && !(at_pause && at_pause())) {
      clock.Advance(1s);
    }
  }
  return run.get();
}

std::optional<std::string> Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

bool FullTour() { return Setting("CV_TOUR_TRIALS").has_value(); }

int KillTrials() { return FullTour() ? std::stoi(*Setting("CV_TOUR_TRIALS")) : 3; }

/// A full tour draws its seed, unless one is given; the short one always takes the same, so that
/// a run of the tests meets the same cases each time.
uint64_t BaseSeed() {
  static const uint64_t seed = Setting("CV_TOUR_SEED") ? std::stoull(*Setting("CV_TOUR_SEED"))
                               : FullTour()            ? std::random_device()()
                                                       : 20250601;
  return seed;
}

std::vector<std::string> ChainIDs(const std::string& chains) {
  std::vector<std::string> ids;
  for (const std::string_view id : Split(chains, ",")) {
    ids.emplace_back(id);
  }
  return ids;
}

/// What an undisturbed run sends for so many chains.
uint64_t UndisturbedTxs(const std::string& chains) {
  return kTessaranTxs + kImplementationsTxs + ChainIDs(chains).size();
}

/// What `inspect l1` says of each chain after an undisturbed run. The directory's salt is fixed,
/// so every address follows from the deployer's nonces and that salt.
const std::map<std::string, std::string>& Undisturbed(const std::string& chains) {
  static std::map<std::string, std::map<std::string, std::string>> runs;
  auto& inspected = runs[chains];
  if (inspected.empty()) {
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, chains);
    FaultyProxy proxy(l1.HTTP(), kNoFault);
    const LogCapture log;
    EXPECT_OK(ApplyHere(l1, workdir, proxy, log.Logger()));
    EXPECT_EQ(l1.Mined(), UndisturbedTxs(chains));
    for (const std::string& id : ChainIDs(chains)) {
      inspected[id] = workdir.Output({"inspect", "l1", id});
    }
  }
  return inspected;
}

/// Mines a block now and then, as a node that mines only when told would be told by others, while
/// a program on the real clock runs.
class Miner {
 public:
  Miner(const LiveChain& l1, uint64_t seed)
      : client_(Must(eth::Client::Dial(Context(), l1.HTTP()))), thread_([this, seed](auto stop) {
          std::mt19937_64 random(seed);
          std::uniform_int_distribution<int> pause(50, 600);
          while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            Must(client_->RPC().Call(Context(), "anvil_mine", "0x1"));
          }
        }) {}

 private:
  std::shared_ptr<eth::Client> client_;
  std::jthread thread_;
};

/// What the interrupted run and the reruns after it did.
struct Tour {
  int Reruns = 0;
  bool Finished = false;
  uint64_t Published = 0;  ///< Publications of all runs, each version and each sending again.
  std::string Failures;    ///< What each failed rerun said.
};

uint64_t Publications(std::string_view out) {
  uint64_t count = 0;
  for (size_t at = out.find(kPublished); at != std::string_view::npos;
       at = out.find(kPublished, at + 1)) {
    ++count;
  }
  return count;
}

/// Runs plain `apply` until it succeeds, or gives up after `kMostReruns` runs.
void Rerun(const LiveChain& l1, const Workdir& workdir, Tour& tour, const AtPause& at_pause = {}) {
  FaultyProxy proxy(l1.HTTP(), kNoFault);
  while (!tour.Finished && tour.Reruns < kMostReruns) {
    const LogCapture log;
    const Status rerun = ApplyHere(l1, workdir, proxy, log.Logger(), at_pause);
    ++tour.Reruns;
    tour.Published += Publications(log.Text());
    tour.Finished = rerun.has_value();
    if (!tour.Finished) {
      tour.Failures += fmt::format("rerun {}: {}\n", tour.Reruns, rerun.error());
    }
  }
}

/// Expects each chain of `state` to start from a block of the node's chain.
void ExpectStartBlocksOnL1(const LiveChain& l1, const deployer::State& state) {
  for (const deployer::ChainState& chain : state.Chains) {
    ASSERT_TRUE(chain.StartBlock) << "chain " << chain.ID.Big().String();
    const BigInt number(chain.StartBlock->Number);
    EXPECT_EQ(Must(l1.Client().HeaderByNumber(Context(), number)).Hash(),
              Must(chain.StartBlock->Hash()))
        << "chain " << chain.ID.Big().String();
  }
}

/// Expects what an undisturbed run of `chains` ends with: the same transactions, none reverted,
/// nothing left waiting, code at every recorded address, the same addresses, and start blocks in
/// the node's chain.
void ExpectUndisturbed(const LiveChain& l1, const Workdir& workdir, const std::string& chains,
                       const Tour& tour) {
  ASSERT_TRUE(tour.Finished) << tour.Failures;
  const uint64_t mined = l1.Mined();
  const uint64_t reverted = l1.Reverted();
  testing::Test::RecordProperty("reruns", tour.Reruns);
  testing::Test::RecordProperty("published", std::to_string(tour.Published));
  testing::Test::RecordProperty("mined", std::to_string(mined));
  testing::Test::RecordProperty("reverted", std::to_string(reverted));
  testing::Test::RecordProperty("extra", std::to_string(mined - UndisturbedTxs(chains)));
  EXPECT_EQ(mined, UndisturbedTxs(chains)) << tour.Failures;
  EXPECT_EQ(reverted, 0);
  EXPECT_EQ(l1.Pending(), 0);

  const deployer::State state = workdir.State();
  EXPECT_EQ(state.Chains.size(), ChainIDs(chains).size());
  l1.ExpectTrue(state);
  ExpectStartBlocksOnL1(l1, state);
  for (const auto& [id, inspected] : Undisturbed(chains)) {
    EXPECT_EQ(workdir.Output({"inspect", "l1", id}), inspected) << "chain " << id;
  }
}

enum class Mining : uint8_t { kAuto, kEverySecond, kWhenTold };

struct Kill {
  uint64_t Seed = 0;
  int Signal = SIGKILL;
  std::string Chains;
  test::Mining Mining = Mining::kAuto;
  uint64_t After = 0;      ///< Publications that the signal waits for.
  bool OnceMined = false;  ///< Whether it waits until the node has mined them too.
  int Lines = 0;           ///< And then for so many more lines of the run's output.
  bool MineFirst = false;  ///< Whether what waits is mined before the reruns, when mining is told.
};

Kill DrawKill(uint64_t seed) {
  std::mt19937_64 random(seed);
  const auto pick = [&](int count) {
    return std::uniform_int_distribution<int>(0, count - 1)(random);
  };
  Kill kill = {.Seed = seed};
  kill.Signal = std::array{SIGKILL, SIGINT, SIGTERM}[pick(3)];
  kill.Chains = pick(2) == 0 ? "901" : "901,902";
  kill.Mining = static_cast<Mining>(pick(3));
  kill.After = pick(static_cast<int>(UndisturbedTxs(kill.Chains)) + 1);
  kill.OnceMined = pick(2) == 0;
  kill.Lines = pick(4) == 0 ? pick(8) : 0;
  kill.MineFirst = pick(2) == 0;
  return kill;
}

std::string Describe(const Kill& kill) {
  constexpr std::array kMinings = {"automining", "one-second blocks", "mining when told"};
  return fmt::format(
      "seed {}: {} after {} publications{} and {} more lines, chains {}, {}{}", kill.Seed,
      strsignal(kill.Signal), kill.After, kill.OnceMined ? " were mined" : "", kill.Lines,
      kill.Chains, kMinings.at(static_cast<size_t>(kill.Mining)),
      kill.Mining == Mining::kWhenTold && kill.MineFirst ? ", mined before the rerun" : "");
}

/// What a node that mines on its own does at the pauses of a run in this process: it mines what
/// waits, at every pause if it mined at intervals, and at a pause that the seed draws if it mined
/// when told.
AtPause MiningAtPauses(const LiveChain& l1, const Kill& kill) {
  if (kill.Mining == Mining::kAuto) {
    return {};
  }
  auto random = std::make_shared<std::mt19937_64>(kill.Seed + 1);
  return [&l1, random, every = kill.Mining == Mining::kEverySecond] {
    if (l1.Pending() == 0 || (!every && (*random)() % 2 == 0)) {
      return false;
    }
    l1.Call("anvil_mine", "0x1");
    return true;
  };
}

class TourKill : public testing::TestWithParam<int> {};

TEST_P(TourKill, EndsAsAnUndisturbedRun) {
  const Kill kill = DrawKill(BaseSeed() + static_cast<uint64_t>(GetParam()));
  SCOPED_TRACE(Describe(kill));
  const LiveChain l1(Anvil::kChainID, kill.Mining == Mining::kEverySecond
                                          ? std::vector<std::string>{"--block-time", "1"}
                                          : std::vector<std::string>{});
  const Workdir workdir;
  l1.Init(workdir, kill.Chains);
  std::optional<Miner> miner;
  if (kill.Mining == Mining::kWhenTold) {
    l1.Call("evm_setAutomine", false);
    miner.emplace(l1, kill.Seed);
  }

  Process apply(workdir.CommandFor({"apply"}, l1.Access()));
  for (uint64_t seen = 0; seen < kill.After && apply.ReadLine(kPublished); ++seen) {
  }
  if (kill.OnceMined) {
    l1.AwaitMined(kill.After);
  }
  for (int seen = 0; seen < kill.Lines && apply.ReadLine(); ++seen) {
  }
  apply.Signal(kill.Signal);
  const Outcome killed = apply.Wait();
  miner.reset();
  testing::Test::RecordProperty("killed", killed.ExitStatus);
  testing::Test::RecordProperty("minedWhenKilled", std::to_string(l1.Mined()));
  Tour tour = {.Published = Publications(killed.Out)};

  // The reruns run here, and a node that mined on its own clock is told at their pauses.
  if (kill.Mining == Mining::kEverySecond) {
    l1.Call("evm_setIntervalMining", 0);
  }
  if (kill.Mining == Mining::kWhenTold && kill.MineFirst) {
    l1.Call("anvil_mine", "0x1");
  }
  Rerun(l1, workdir, tour, MiningAtPauses(l1, kill));
  ExpectUndisturbed(l1, workdir, kill.Chains, tour);
}

INSTANTIATE_TEST_SUITE_P(Random, TourKill, testing::Range(0, KillTrials()));

/// A reorganisation of the node's chain, at a moment of the run.
struct Upheaval {
  std::string Method;  ///< anvil_reorg, with nothing re-included, or anvil_rollback.
  int Depth = 1;
  std::string Chains = "901";
  std::string Moment;       ///< The name of the case.
  std::string Line;         ///< The line of the run's output that it waits for; none: the end.
  uint64_t Occurrence = 1;  ///< Which of those lines.
};

void PrintTo(const Upheaval& upheaval, std::ostream* out) {
  *out << upheaval.Method << " " << upheaval.Depth << " " << upheaval.Moment;
}

std::vector<Upheaval> Upheavals() {
  const Upheaval moments[] = {
      {.Moment = "WithinTheFirstStage", .Line = std::string(kPublished), .Occurrence = 5},
      {.Moment = "AfterTheFirstStage", .Line = "deploying implementations"},
      {.Moment = "WithinTheImplementations", .Line = std::string(kPublished), .Occurrence = 15},
      {.Moment = "AfterTheImplementations", .Line = "deploying CV chain"},
      {.Moment = "WithTheChain", .Line = std::string(kPublished), .Occurrence = kOneChainTxs},
      {.Chains = "901,902", .Moment = "AfterTheFirstOfTwoChains", .Line = "cvchain deployed"},
      {.Moment = "AfterTheRun"},
      {.Chains = "901,902",
       .Moment = "BetweenTheStartBlocks",
       .Line = "setting start block",
       .Occurrence = 2},
  };
  std::vector<Upheaval> upheavals;
  for (const std::string method : {"anvil_reorg", "anvil_rollback"}) {
    for (size_t i = 0; i < std::size(moments); ++i) {
      for (int depth = 1; depth <= 3; ++depth) {
        // A short tour takes each moment at one depth, in both ways.
        const bool in_turn = static_cast<size_t>(depth) == 1 + i % 3;
        if (FullTour() || in_turn) {
          Upheaval upheaval = moments[i];
          upheaval.Method = method;
          upheaval.Depth = depth;
          upheavals.push_back(std::move(upheaval));
        }
      }
    }
  }
  return upheavals;
}

class TourUpheaval : public testing::TestWithParam<Upheaval> {};

TEST_P(TourUpheaval, EndsAsAnUndisturbedRun) {
  const Upheaval& upheaval = GetParam();
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, upheaval.Chains);
  const auto upheave = [&] {
    if (upheaval.Method == "anvil_reorg") {
      l1.Call("anvil_reorg", upheaval.Depth, std::vector<std::string>());
    } else {
      l1.Call("anvil_rollback", upheaval.Depth);
    }
  };

  // The node is upheaved as the run writes the line, before the run goes on. A run that then waits
  // for what the node dropped has all the time that it takes to notice, which its clock skips.
  const LogCapture log;
  const auto seen = std::make_shared<std::atomic<uint64_t>>(0);
  const log::Logger logger(log::LogfmtHandler([&, sink = log.Sink(), seen](std::string_view line) {
    sink(line);
    if (!upheaval.Line.empty() && Contains(line, upheaval.Line) && ++*seen == upheaval.Occurrence) {
      upheave();
    }
  }));
  FaultyProxy proxy(l1.HTTP(), kNoFault);
  const Status run = ApplyHere(l1, workdir, proxy, logger);
  testing::Test::RecordProperty("run", run ? "finished" : "failed");
  if (upheaval.Line.empty()) {
    ASSERT_OK(run);
    upheave();
  } else {
    ASSERT_GE(*seen, upheaval.Occurrence) << "the run never wrote the line";
    // A run that weathered what came during it ends with what a run ends with.
    if (run) {
      ExpectStartBlocksOnL1(l1, workdir.State());
    }
  }

  // Even a run that weathered it is rerun, as an operator who saw it would.
  Tour tour = {.Published = Publications(log.Text())};
  if (!run) {
    tour.Failures = fmt::format("the run: {}\n", run.error());
  }
  Rerun(l1, workdir, tour);
  ExpectUndisturbed(l1, workdir, upheaval.Chains, tour);
}

// The node's chain grew past the deployment when a reorganisation took out the block that the first
// of two chains was given to start from, while the second's was set: a run that ends well ends with
// every start block in the node's chain.
TEST(TourStartBlocks, EndWithEveryStartBlockInTheNodesChain) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901,902");
  const LogCapture log;
  uint64_t seen = 0;
  const log::Logger logger(log::LogfmtHandler([&, sink = log.Sink()](std::string_view line) {
    sink(line);
    if (Contains(line, "setting start block") && ++seen == 1) {
      l1.Call("anvil_mine", "0x3");
    } else if (Contains(line, "setting start block") && seen == 2) {
      l1.Call("anvil_reorg", 2, std::vector<std::string>());
    }
  }));
  FaultyProxy proxy(l1.HTTP(), kNoFault);
  ASSERT_OK(ApplyHere(l1, workdir, proxy, logger));
  ASSERT_EQ(seen, 2);
  ExpectStartBlocksOnL1(l1, workdir.State());
  EXPECT_EQ(l1.Mined(), UndisturbedTxs("901,902"));
}

// The same, where the reorganisation comes once the second chain's block was read back, as its
// stage checks the first's, the same block: both left the node's chain, and the run ends with
// every start block in it.
TEST(TourStartBlocks, EndWithEveryStartBlockInTheNodesChainAfterTheLastReadBack) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901,902");
  const LogCapture log;
  std::atomic<uint64_t> seen = 0;
  const log::Logger logger(log::LogfmtHandler([&, sink = log.Sink()](std::string_view line) {
    sink(line);
    if (Contains(line, "setting start block") && ++seen == 1) {
      l1.Call("anvil_mine", "0x3");
    }
  }));
  std::atomic<int> reads = 0;
  std::atomic<bool> reorganised = false;
  FaultyProxy proxy(
      l1.HTTP(),
      {.Mishap = Mishap::kHeld,
       .Method = "eth_getBlockByNumber",
       .Times = Fault::kForGood,
       .Hold = [&](const std::string& request) {
         if (seen != 2 || reorganised) {
           return;
         }
         const std::optional<chain::Header> first = workdir.State().Chains.at(0).StartBlock;
         const std::string asked(JSON(request)["params"].At(0).Text());
         if (first && asked == fmt::format("{:#x}", first->Number.Uint64()) && ++reads == 3) {
           // Blocks of another account's transaction take the place of the two empty ones, which
           // a reorganisation with nothing in them could make again as they were.
           l1.Call("anvil_rollback", 2);
           const Address other = HexToAddress(l1.Call("eth_accounts").At(1).Text());
           l1.Call("eth_sendTransaction", eth::CallMsg{.From = other, .To = other});
           l1.Call("anvil_mine", "0x1");
           reorganised = true;
         }
       }});
  ASSERT_OK(ApplyHere(l1, workdir, proxy, logger));
  ASSERT_TRUE(reorganised);
  ExpectStartBlocksOnL1(l1, workdir.State());
  EXPECT_EQ(l1.Mined(), UndisturbedTxs("901,902"));
}

// A node that can't give the chosen start block back by its hash, as one behind a balancer whose
// nodes lag: the block is asked again, and recorded only once the node gives it; a node that never
// does fails the stage, with no start block recorded.
TEST(TourStartBlocks, RecordNoStartBlockThatTheNodeDoesntGiveBackByItsHash) {
  for (const uint64_t times : {uint64_t{2}, Fault::kForGood}) {
    SCOPED_TRACE(times);
    const LiveChain l1;
    const Workdir workdir;
    l1.Init(workdir, "901");
    const LogCapture log;
    FaultyProxy proxy(l1.HTTP(), {.Mishap = Mishap::kAnswers,
                                  .Method = "eth_getBlockByHash",
                                  .Times = times,
                                  .Answer = R"("result":null)"});
    const Status run = ApplyHere(l1, workdir, proxy, log.Logger());
    EXPECT_TRUE(proxy.HasStruck());
    if (times == Fault::kForGood) {
      EXPECT_THAT(run, FailsWith(HasSubstr("back by its hash")));
      EXPECT_FALSE(workdir.State().Chains.at(0).StartBlock.has_value());
      continue;
    }
    EXPECT_OK(run);
    ExpectStartBlocksOnL1(l1, workdir.State());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TourUpheaval, testing::ValuesIn(Upheavals()), [](const auto& info) {
  return fmt::format("{}{}{}", info.param.Moment,
                     info.param.Method == "anvil_reorg" ? "Reorg" : "Rollback", info.param.Depth);
});

/// A node that misbehaves under a run which waits out its pauses at once, with up to two faults
/// between them, the first nearer the run.
struct Misbehaviour {
  std::string Name;
  std::vector<Fault> Faults;
};

void PrintTo(const Misbehaviour& misbehaviour, std::ostream* out) { *out << misbehaviour.Name; }

constexpr const char* kSend = "eth_sendRawTransaction";
constexpr const char* kCount = "eth_getTransactionCount";

Fault LostSend(uint64_t spared) {
  return {.Mishap = Mishap::kEviction, .Method = kSend, .Spared = kProbeSends + spared};
}

Fault StaleCount(uint64_t spared) {
  return {.Mishap = Mishap::kLagging, .Method = kCount, .Spared = spared, .Lag = 3};
}

const Misbehaviour kMisbehaviours[] = {
    {"TheFirstSendIsLost", {LostSend(0)}},
    {"ASendOfTheFirstStageIsLost", {LostSend(5)}},
    {"TheFirstImplementationIsLost", {LostSend(kTessaranTxs)}},
    {"ASendOfTheImplementationsIsLost", {LostSend(kTessaranTxs + 9)}},
    {"TheChainsDeployIsLost", {LostSend(kOneChainTxs - 1)}},
    {"TheFirstCountIsStale", {StaleCount(0)}},
    {"TheSecondCountIsStale", {StaleCount(1)}},
    {"TheThirdCountIsStale", {StaleCount(2)}},
    {"TheFourthCountIsStale", {StaleCount(3)}},
    {"ALostSendAndAStaleCount", {LostSend(11), StaleCount(2)}},
    {"ALostSendAndTheNextCountStale", {LostSend(11), StaleCount(3)}},
};

class TourMisbehaviour : public testing::TestWithParam<Misbehaviour> {};

TEST_P(TourMisbehaviour, EndsAsAnUndisturbedRun) {
  const LiveChain l1;
  const Workdir workdir;
  l1.Init(workdir, "901");
  std::vector<std::unique_ptr<FaultyProxy>> proxies;
  std::string upstream = l1.HTTP();
  for (const Fault& fault : std::views::reverse(GetParam().Faults)) {
    proxies.push_back(std::make_unique<FaultyProxy>(upstream, fault));
    upstream = "http://" + proxies.back()->Host();
  }

  const LogCapture log;
  const deployer::ApplyConfig config = {.L1RPCUrl = upstream,
                                        .Workdir = workdir.Name(),
                                        .PrivateKey = l1.Key(),
                                        .Logger = log.Logger()};
  ManualClock clock;
  auto run = InBackground([&] { return deployer::Apply(Context(clock), config); });
  const auto idle = [&] {
    return std::ranges::all_of(proxies, [](const auto& proxy) { return proxy->WasIdle(); });
  };
  while (run.wait_for(5ms) != std::future_status::ready) {
    if (idle() && clock.Sleepers(/*within=*/60s) > 0) {
      clock.Advance(1s);
    }
  }
  const Status status = run.get();
  for (const auto& proxy : proxies) {
    EXPECT_TRUE(proxy->HasStruck());
  }

  Tour tour = {.Finished = status.has_value(),
               .Published = Publications(log.Text()),
               .Failures = status ? "" : fmt::format("the run: {}\n", status.error())};
  if (!tour.Finished) {
    Rerun(l1, workdir, tour);
  }
  ExpectUndisturbed(l1, workdir, "901", tour);
}

INSTANTIATE_TEST_SUITE_P(Table, TourMisbehaviour, testing::ValuesIn(kMisbehaviours),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace cv::test
