/*
 * Times the script host at three tasks: running published EVM programs, a long series of cheat
 * calls with a state dump, and reading one artifact. The programs are registered in pairs while
 * `kFigures` is initialised. Both halves of a pair use the same kind of host, imported state and
 * call function and differ only in the EVM's configuration, so their ratio shows what the host's
 * hooks cost.
 */
#include "base/json/decode.h"
#include "base/json/encode.h"
#include "evm/evm.h"
#include "script/script.h"
#include "support/figures.h"
#include "support/vectors.h"

namespace cv::script {
namespace {

constexpr std::string_view kPrograms[] = {
    "blake2b_huff", "blake2b_shifts",    "sha1_divs", "sha1_shifts",
    "snailtracer",  "structarray_alloc", "swap_math", "weierstrudel",
};

ArtifactsFS Artifacts() { return {StatDirFs(test::ForgeDir("script_project") / "out")}; }

/// Runs all cases of a published program, in a host or in that host's EVM without its hooks.
void RunProgram(benchmark::State& state, std::string_view name, bool hosted) {
  if (!std::filesystem::exists(test::VectorsDir())) {
    state.SkipWithError("no published vectors");
    return;
  }
  static const json::Value programs = test::LoadVectors("bench/main.json.gz");
  const json::Value program = programs[name];
  const auto to = Must(json::Decode<Address>(program["transaction"]["to"]));
  // An iteration calls the program with each of these inputs, so a time is for the whole set.
  const auto inputs = Must(json::Decode<std::vector<Bytes>>(program["transaction"]["data"]));

  Host host(log::Logger(), Artifacts());
  Must(host.EnableCheats());
  Must(host.ImportState({Must(json::Decode<chain::GenesisAlloc>(program["pre"]))}));
  if (!hosted) {
    // An empty configuration removes the hooks, while the imported accounts stay in place.
    host.EVM().Config = {};
  }

  const CallBackendFn call = host.ScriptBackendFn(to);
  for (auto _ : state) {
    for (const Bytes& input : inputs) {
      Must(call(input).Status);
    }
  }
}

// Has to run before `main` starts the benchmarks, which the initialiser of a namespace-scope
// constant ensures.
std::vector<bench::Figure> RegisterPrograms() {
  std::vector<bench::Figure> figures;
  for (const std::string_view name : kPrograms) {
    const std::string hosted = fmt::format("Hosted/{}", name);
    const std::string untraced = fmt::format("Untraced/{}", name);
    benchmark::RegisterBenchmark(hosted.c_str(), RunProgram, name, true);
    benchmark::RegisterBenchmark(untraced.c_str(), RunProgram, name, false);

    // The lambda copies both names: the strings end with this pass of the loop, but the figure is
    // measured after all benchmarks have run.
    figures.emplace_back(fmt::format("script: {} in a host / without a tracer", name),
                         bench::Bound::kAtMost, 1.15,
                         [=] { return bench::Seconds(hosted) / bench::Seconds(untraced); });
  }
  return figures;
}

const std::vector<bench::Figure> kFigures = RegisterPrograms();

// MakeBindings fills these fields, so that calling one goes through the host's backend to the
// cheat address. The signatures give the argument and result types of each call.
struct Cheats {
  std::function<Result<Bytes>(std::string)> GetDeployedCode;
  std::function<Status(Address, Bytes)> Etch;
  std::function<Status(Address, Hash, Hash)> Store;
};
CV_RECORD(Cheats, CV_FIELD(GetDeployedCode), CV_FIELD(Etch), CV_FIELD(Store));

/// What the genesis stage asks of a host: predeploys etched, dumped and written out.
void Predeploys(benchmark::State& state) {
  for (auto _ : state) {
    // A new host for each iteration, so that its creation is timed too and the dump holds nothing
    // from the iteration before.
    Host host(log::Logger(), Artifacts());
    Must(host.EnableCheats());
    const Cheats vm = Must(MakeBindings<Cheats>(host.ScriptBackendFn(VMAddr)));

    for (int64_t i = 0; i < state.range(); ++i) {
      // Consecutive addresses from 0x10000 on; for 2,048 predeploys the last one is 0x107ff.
      const Address predeploy = BigToAddress(0x10000 + i);
      // The code is asked for again each time, though the name stays the same, so the lookup is
      // part of the cost of each predeploy.
      Must(vm.Etch(predeploy, Must(vm.GetDeployedCode("Targets.sol:Witness"))));
      Must(vm.Store(predeploy, MaxHash, MaxHash));
    }
    benchmark::DoNotOptimize(Must(json::Marshal(Must(host.StateDump()))));
  }
}
BENCHMARK(Predeploys)->Arg(2048);

void ReadArtifact(benchmark::State& state) {
  for (auto _ : state) {
    // A new ArtifactsFS for each read, so that the object itself carries nothing over between
    // iterations.
    benchmark::DoNotOptimize(Must(Artifacts().ReadArtifact("Parity.s.sol", "Parity")));
  }
}
BENCHMARK(ReadArtifact);

}  // namespace
}  // namespace cv::script
