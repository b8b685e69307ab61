/*
 * Tests the readers of what Forge writes: artifacts, the catalogue of contracts and errors made
 * from them, source maps and the build cache. The first tests read the output of the test project,
 * so it must have been built before they run. The others write small files into a temporary
 * directory, which lets them damage one detail at a time and match the message that comes back.
 */
#include <sys/stat.h>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "fixture.h"
#include "script/forge/catalog.h"
#include "support/temp_dir.h"

namespace cv::script {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

TEST(Artifacts, ReadsWhatForgeBuilt) {
  const ArtifactsFS artifacts = ProjectArtifacts();
  EXPECT_THAT(
      artifacts.ListArtifacts(),
      Gives(ElementsAre("Frames.s.sol", "Parity.s.sol", "Reverts.sol", "Targets.sol", "Vm.sol")));
  EXPECT_THAT(artifacts.ListContracts("Targets.sol"),
              Gives(ElementsAre("Creator", "Linked", "Sized", "Unlinked", "Witness")));
  EXPECT_THAT(artifacts.ListContracts("Vm.sol/Vm.json"), FailsWith(StartsWith("no dir for")));

  const Artifact witness = Must(artifacts.ReadArtifact("Targets.sol", "Witness"));
  EXPECT_EQ(witness.ABI.Methods.at("senders").Sig, "senders(uint256)");
  EXPECT_EQ(witness.Metadata.Settings.CompilationTarget.at("src/Targets.sol"), "Witness");
  EXPECT_TRUE(AsText(witness.Bytecode.Object).ends_with(AsText(witness.DeployedBytecode.Object)));

  const StorageLayout& layout = witness.StorageLayout;
  const StorageLayoutEntry senders = Must(layout.GetStorageLayoutEntry("senders"));
  EXPECT_EQ(senders.Slot, 1);
  EXPECT_EQ(Must(layout.GetStorageLayoutType(senders.Type)).Encoding, "mapping");
  EXPECT_THAT(layout.GetStorageLayoutEntry("other"), FailsWith("other not found"));

  const std::string written = Must(json::Marshal(witness));
  EXPECT_THAT(json::Marshal(Must(json::Unmarshal<Artifact>(written))), Gives(written));

  EXPECT_THAT(artifacts.ReadArtifact("Targets.sol", "Unlinked"),
              FailsWith(R"(failed to decode artifact "Targets.sol": )"
                        "field bytecode: cannot load bytecode with linking placeholders"));
}

// The catalogue of a bundle names the contract that init code creates, its constructor's arguments
// after its code, and tells the custom errors of all its contracts; one without a bundle tells
// only the standard errors, and names nothing.
TEST(Catalog, NamesCreationsAndErrorsOfTheBundle) {
  const ArtifactsFS artifacts = ProjectArtifacts();
  const Catalog catalog(artifacts);
  const Catalog none;
  const Artifact expiring = Must(artifacts.ReadArtifact("Reverts.sol", "Expiring"));
  const Bytes init = Concat(expiring.Bytecode.Object, U256(100).Bytes32());
  EXPECT_EQ(catalog.ContractCreatedBy(init), "Expiring");
  EXPECT_EQ(catalog.ContractCreatedBy(Bytes{0x60, 0x80}), std::nullopt);
  EXPECT_EQ(none.ContractCreatedBy(init), std::nullopt);

  const Bytes expired =
      Concat(abi::SelectorOf("Expired(uint256,uint256)"), U256(100).Bytes32(), U256(130).Bytes32());
  EXPECT_EQ(catalog.Reason(expired), "revert: Expired(deadline: 100, now: 130)");
  EXPECT_EQ(none.Reason(expired), "revert with data 0x" + Bytes2Hex(expired));
  EXPECT_EQ(catalog.Reason(abi::PackRevert("boom")), "revert: boom");
}

TEST(Artifacts, RefusesDamagedFiles) {
  const test::TempDir dir;
  Must(MakeDirectories(dir / "A.sol"));
  const ArtifactsFS artifacts{StatDirFs(dir.Name())};
  const auto read = [&](std::string_view content) {
    Must(WriteFile(dir / "A.sol/A.json", content));
    return artifacts.ReadArtifact("A.sol", "A").map([](const Artifact&) {});
  };

  // Decoding ends with the first JSON value, so the broken text after it does no harm.
  EXPECT_OK(read(R"({"abi": []} {"more")"));
  // These fail for different reasons, such as an object without its 0x prefix or with an odd
  // number of digits, but under the same opening words, which name the file asked for.
  for (const std::string_view damaged : {
           "",
           "{}",
           "[]",
           R"({"abi": [)",
           R"({"abi": [{"type": "riddle"}]})",
           R"({"abi": [], "bytecode": {"object": "6080"}})",
           R"({"abi": [], "deployedBytecode": {"object": "0x608"}})",
           R"({"abi": [], "storageLayout": {"storage": [{"slot": 1}]}})",
       }) {
    EXPECT_THAT(read(damaged), FailsWith(StartsWith(R"(failed to decode artifact "A.sol": )")))
        << damaged;
  }

  // Opening a pipe to read usually blocks until a writer comes, and none does here, so a reader
  // that treated it as a plain file would hang instead of failing.
  ASSERT_EQ(mkfifo((dir / "A.sol/Pipe.json").c_str(), 0600), 0);
  EXPECT_THAT(artifacts.ReadArtifact("A.sol", "Pipe"), Fails());
  EXPECT_THAT(artifacts.ReadArtifact("A.sol", "B"),
              FailsWith(StartsWith(R"(failed to open artifact "A.sol/B.json": )")));
}

TEST(Artifacts, NoNameLeadsOutside) {
  const test::TempDir dir;
  Must(MakeDirectories(dir / "out/A.sol"));
  Must(WriteFile(dir / "out/A.sol/A.json", R"({"abi": []})"));
  // Lies next to the root and holds a valid artifact, so a name that got out would succeed, and
  // not fail for want of a file.
  Must(WriteFile(dir / "Secret.json", R"({"abi": []})"));
  const ArtifactsFS artifacts{StatDirFs(dir / "out")};

  // B.sol doesn't exist, so this works only if the dots are resolved in the name before the file
  // system sees it.
  EXPECT_TRUE(artifacts.ReadArtifact("./B.sol/../A.sol/", "A").has_value());
  // The last name holds a zero byte: with the .json suffix added, a C string would still end after
  // "A.json", which is a file that exists.
  const std::pair<std::string, std::string> escapes[] = {
      {"..", "Secret"},       {"A.sol", "../../Secret"}, {"", "../Secret"},
      {dir.Name(), "Secret"}, {"", dir / "Secret"},      {"A.sol", std::string("A.json\0", 7)},
  };
  for (const auto& [name, contract] : escapes) {
    EXPECT_THAT(artifacts.ReadArtifact(name, contract), FailsWith(HasSubstr("invalid argument")))
        << name << " " << contract;
  }
  EXPECT_THAT(artifacts.ListContracts(".."), FailsWith(HasSubstr("invalid argument")));
}

TEST(SourceMap, RelatesProgramCountersToSource) {
  const test::TempDir dir;
  Must(WriteFile(dir / "a.sol", "a\néc"));
  const auto parse = [&](std::string_view code, std::string_view text) {
    return SourceMap::Parse(StatDirFs(dir.Name()), {{1, "a.sol"}, {2, "gone.sol"}}, FromHex(code),
                            text);
  };

  // The byte at 2 is the operand of the push at 1, so both share the second element of the map. An
  // empty field takes its value from the element before: "4:3" changes start and length, and "9"
  // then just the start.
  SourceMap map = Must(parse("00600100000000000000", ";0:10:1:-:0;1;4:3;9;::-1;::7;::2"));
  const std::string_view positions[] = {"generated:0:0", "a.sol:1:0",  "a.sol:1:0",
                                        "a.sol:1:1",     "a.sol:2:3",  "a.sol:0:0",
                                        "generated:0:0", "unknown:0:0"};
  for (size_t pc = 0; pc < std::size(positions); ++pc) {
    EXPECT_EQ(map.FormattedInfo(pc), positions[pc]) << pc;
  }
  // The parse above succeeded without gone.sol: a source is read when a position in it is asked
  // for.
  EXPECT_THAT(map.FormattedInfo(8), StartsWith(R"(srcmap err:failed to read source "gone.sol")"));
  // The code has one instruction more than the map has elements; it takes over the last one, with
  // start 9, length 3 and file 2.
  EXPECT_EQ(map.Instr()[9], (InstrMapping{9, 3, 2, '-', 0}));
  EXPECT_EQ(map.FormattedInfo(10), "invalid:0:0");

  EXPECT_THAT(parse("00", "1:2:3:i:4:5"),
              FailsWith("failed to parse instr element in source map: unexpected length: 6"));
  // One more than a signed 32-bit number can hold.
  EXPECT_THAT(parse("00", "2147483648"), Fails());
}

TEST(SourceMapFS, ChoosesTheBuild) {
  const test::TempDir dir;
  const SourceMapFS project{StatDirFs(dir.Name())};
  EXPECT_THAT(project.ReadSourceIDs("a.sol", "A", ""),
              FailsWith(StartsWith("failed to open build cache: ")));

  Must(MakeDirectories(dir / "cache"));
  // Build two gets no file, though the cache names it, so that choosing it shows in the error.
  Must(WriteFile(dir / "cache/one.json", R"({"source_id_to_path": {"3": "a.sol"}})"));
  Must(WriteFile(dir / "cache/solidity-files-cache.json", R"({
    "paths": {"build_infos": "cache"},
    "files": {"a.sol": {"artifacts": {
      "A": {"0.8.1": {"build_id": "one"}, "0.8.2": {"build_id": "two"}},
      "B": {"0.8.1": {"lean": {"build_id": "one"}}},
      "C": {}}}}})"));

  const SourcePaths expected = {{3, "a.sol"}};
  EXPECT_THAT(project.ReadSourceIDs("a.sol", "A", "0.8.1"), Gives(expected));
  // A single known build needs no version to choose it, here even below a further level of keys.
  EXPECT_THAT(project.ReadSourceIDs("a.sol", "B", ""), Gives(expected));

  const std::array<std::string, 4> failures[] = {
      {"b.sol", "A", "", R"(no known builds for path "b.sol")"},
      {"a.sol", "D", "", R"(contract not found in artifact: "D")"},
      {"a.sol", "C", "", "no known build, unspecified compiler version"},
      {"a.sol", "A", "", "no compiler version specified, and more than one option: 0.8.1, 0.8.2"},
      {"a.sol", "A", "0.8.3", R"(no known build for compiler version: "0.8.3")"},
      {"a.sol", "A", "0.8.2",
       R"(failed to read build "two" of contract "A": failed to open build)"},
  };
  for (const auto& [path, contract, version, message] : failures) {
    EXPECT_THAT(project.ReadSourceIDs(path, contract, version), FailsWith(StartsWith(message)));
  }
}

}  // namespace
}  // namespace cv::script
