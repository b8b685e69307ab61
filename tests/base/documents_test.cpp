/*
 * Writes records to TOML and JSON files and loads them back, then covers the ways in which this
 * can fail. Stop and Route describe their fields through CV_RECORD, which both formats share, and
 * Example supplies the value for the round trips. The later tests look at the directory itself,
 * because an atomic write must leave either the finished target or the old one, with no partial
 * file beside it. Limits on nesting and on size are tried with input large enough to exhaust a
 * reader without them.
 */
#include "base/documents.h"

#include <map>

#include <sys/stat.h>

#include "base/gzip.h"
#include "support/matchers.h"
#include "support/temp_dir.h"

namespace cv {
namespace {

namespace fs = std::filesystem;

struct Stop {
  uint64_t ID = 0;
  std::map<std::string, json::Value> Notes;

  bool operator==(const Stop&) const = default;
};
// ID has a key for each format, id in JSON and stop_id in TOML. Empty Notes count as null, which
// the TOML output leaves out.
CV_RECORD(Stop, CV_CAMEL_FIELD(Notes).NullIfEmpty(), CV_FIELD(ID, "id").WithTOMLKey("stop_id"));

struct Route {
  std::vector<Stop> Stops;
  std::optional<Stop> Depot;
  std::string Name;

  bool operator==(const Route&) const = default;
};
CV_RECORD(Route, CV_CAMEL_FIELD(Stops), CV_CAMEL_FIELD(Depot), CV_CAMEL_FIELD(Name));

Route Example() {
  // The integer is the largest int64, which a detour through double would round. The key with a
  // space needs quotes in TOML.
  const json::Value note = Must(json::Parse(R"([9223372036854775807,0.5,{"x":true}])"));
  return {.Stops = {{1}, {2, {{"a b", note}}}}, .Name = "\"north\""};
}

// The default-made iterator marks the end. Folders and links count too, but nothing inside a
// folder does.
size_t CountFiles(const test::TempDir& dir) {
  return std::distance(fs::directory_iterator(dir.Name()), {});
}

TEST(Documents, TOMLKeepsTheRecordsOrder) {
  const test::TempDir dir;
  // Plain keys are written ahead of tables, so name precedes stops and stop_id precedes notes
  // although the records list them the other way round. After a [[stops]] header, name would
  // belong to that stop. The unset Depot leaves no trace.
  ASSERT_OK(WriteTOML(Example(), ToAtomicFile(dir / "route.toml", 0755)));
  EXPECT_THAT(ReadFile(dir / "route.toml"), Gives(R"(name = "\"north\""

[[stops]]
  stop_id = 1

[[stops]]
  stop_id = 2
  [stops.notes]
    "a b" = [9223372036854775807, 0.5, {x = true}]

)"));
  EXPECT_THAT(LoadTOML<Route>(dir / "route.toml"), Gives(Example()));
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 leaves 0755
  // as it is, and 077 makes it 0700.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(fs::status(dir / "route.toml").permissions(), fs::perms(0755 & ~mask));
}

TEST(Documents, JSONIsCompressedByName) {
  const test::TempDir dir;
  ASSERT_OK(WriteJSON(Example(), ToStdOutOrFileOrNoop(dir / "route.gz", 0666)));
  // The .gz ending of the name alone asks for compression, on writing as on reading.
  EXPECT_OK(gzip::CheckHeader(AsBytes(Must(ReadFile(dir / "route.gz")))));
  EXPECT_THAT(ReadDecompressed(dir / "route.gz"), Gives(testing::EndsWith("\n}\n\n")));
  EXPECT_THAT(LoadJSON<Route>(dir / "route.gz"), Gives(Example()));
}

TEST(Documents, BrokenFilesGiveClearErrors) {
  const std::tuple<std::string, std::string, std::string_view> cases[] = {
      {"a.json", "{} {}", "a.json\": unexpected trailing data"},
      {"a.json", "{", "a.json\": failed to decode JSON: unexpected EOF"},
      {"a.gz", "not compressed", "failed to create gzip reader: gzip: invalid header"},
      {"a.toml", "\nname = ", "failed to decode TOML: toml: line 2"},
      {"a.toml", "name = 1", "cannot unmarshal number 1 into field name of type string"},
      {"a.toml", "é = 1", "failed to decode TOML: toml: line 1"},
  };
  const test::TempDir dir;
  for (const auto& [name, text, message] : cases) {
    ASSERT_OK(WriteFile(dir / name, text));
    // The .gz case goes to the JSON loader, which fails while opening the compressed stream,
    // before any JSON is read.
    const auto load = name.ends_with("toml") ? LoadTOML<Route> : LoadJSON<Route>;
    EXPECT_THAT(load(dir / name), FailsWith(HasSubstr(message)));
  }
  EXPECT_TRUE(IsNotExist(LoadJSON<Route>(dir / "missing").error()));
  // This device never ends, so the read must stop at its limit of 1000 bytes.
  EXPECT_THAT(ReadFile("/dev/zero", 1000), FailsWith("read /dev/zero: file too large"));
}

TEST(TOML, BoundsNestingButNotTheDotsInTexts) {
  const std::string dots(100'000, '.');
  // One dotted key of 100,001 parts. The inline tables below reach a like depth by another road
  // and get another message.
  const std::string endless = ReplaceAll(dots, ".", "a.") + "a = 1";
  EXPECT_THAT(toml::Parse(endless), FailsWith("toml: a key is nested too deeply"));
  EXPECT_THAT(toml::Parse("a = " + ReplaceAll(dots, ".", "{a = ")), FailsWith(HasSubstr("depth")));

  // These spellings put quotes, backslashes and # where a scan for the end of the text could go
  // wrong, such as a basic string with an escaped quote, a literal string ending in a backslash,
  // or a multi-line one with a quote right before its closing three.
  for (const std::string_view spelling :
       {R"("\"@")", R"('@\')", R"("""@"""")", "\"\"\"\n@\\\n é\n\"\"\"", "'''#'\n@'''"}) {
    const std::string text = ReplaceAll(spelling, "@", dots);
    // Dots within the text or the comment are no key parts, so 100,000 of them must pass.
    EXPECT_OK(toml::Parse(fmt::format("a = {} # {}", text, dots))) << spelling;
    // Here a real deep key follows the text. A scan that took the text to run on would miss it.
    EXPECT_THAT(toml::Parse(fmt::format("a = {{x = {}, {}}}", text, endless)),
                FailsWith("toml: a key is nested too deeply"))
        << spelling;
  }
}

TEST(TOML, RefusesToWriteWhatItWouldReadAsSomethingElse) {
  // A float as large as this keeps only its digits, which would read back as an integer.
  EXPECT_THAT(toml::Format(Must(toml::Parse("a = 83e18"))),
              FailsWith("toml: integer 83000000000000000000 is out of range"));
  // TOML has no null, so the element cannot be written and must not be dropped silently.
  EXPECT_THAT(toml::Format(Must(json::Parse(R"({"a":[1,null]})"))),
              FailsWith("toml: cannot encode array with nil element"));
}

TEST(Documents, FailedWritesLeaveTheTargetAndNothingElse) {
  const test::TempDir dir;
  ASSERT_OK(WriteFile(dir / "kept", "old"));
  // JSON has no form for NAN, so encoding fails and the old content has to survive.
  EXPECT_THAT(WriteJSON(NAN, ToAtomicFile(dir / "kept", 0666)),
              FailsWith(HasSubstr("failed to encode: failed to encode JSON: ")));
  EXPECT_THAT(ReadFile(dir / "kept"), Gives("old"));

  ASSERT_OK(MakeDirectories(dir / "folder/inner"));
  // A file cannot be renamed over a folder, so this write fails at its very last step, when its
  // partial file is already there.
  EXPECT_THAT(WriteJSON(1, ToAtomicFile(dir / "folder", 0666)),
              FailsWith(HasSubstr("failed to finish write: rename ")));
  // These are kept and folder. A forgotten partial file would make three.
  EXPECT_EQ(CountFiles(dir), 2);
  EXPECT_OK(WriteJSON(NAN, NoOutputStream()));
}

TEST(Documents, LeftoversOfAKilledWriterGoAwayAndNothingElse) {
  const test::TempDir dir;
  const Path target = dir / "state.json";
  // A leftover is named by a dot, the target's name, ".partial-" and exactly six letters or
  // digits. The names in kept each miss this in some way: Ab3 is too short, Ab3dE9x too long, and
  // Ab-dE9 holds a dash.
  const std::vector<std::string> leftovers = {".state.json.partial-Ab3dE9",
                                              ".state.json.partial-000000"};
  // A user's own names, some of them of the shape that the writer used to make.
  const std::vector<std::string> kept = {"state.json.bak",
                                         "state.jsonbackup",
                                         "state.jsonAb3dE9",
                                         ".state.json.partial-Ab3",
                                         ".state.json.partial-Ab3dE9x",
                                         ".state.json.partial-Ab-dE9",
                                         "x.state.json.partial-Ab3dE9",
                                         ".other.json.partial-Ab3dE9"};
  for (const std::string& name : leftovers) {
    ASSERT_OK(WriteFile(dir / name, "{"));
  }
  for (const std::string& name : kept) {
    ASSERT_OK(WriteFile(dir / name, "mine"));
  }
  // Folder and Linked have six letters and so fit the pattern. Only their kind, being no regular
  // files, saves them.
  ASSERT_OK(MakeDirectories(dir / ".state.json.partial-Folder"));
  fs::create_symlink(dir / "state.json.bak", dir / ".state.json.partial-Linked");

  AtomicWriter::RemoveLeftovers(target);
  ASSERT_OK(WriteJSON(1, ToAtomicFile(target, 0755)));
  EXPECT_THAT(ReadFile(target), Gives("1\n\n"));
  for (const std::string& name : leftovers) {
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  }
  for (const std::string& name : kept) {
    EXPECT_THAT(ReadFile(dir / name), Gives("mine")) << name;
  }
  EXPECT_TRUE(fs::is_directory(dir / ".state.json.partial-Folder"));
  EXPECT_TRUE(fs::is_symlink(dir / ".state.json.partial-Linked"));
  // Beyond the kept files there are the target, the folder and the link.
  EXPECT_EQ(CountFiles(dir), kept.size() + 3);
}

TEST(Gzip, ReadsEveryMemberAndRefusesDamage) {
  const std::string text(100'000, 'x');
  // Two members in a row are one valid stream, whose contents are joined.
  const Bytes stream = Concat(gzip::Compress(AsBytes(text)), gzip::Compress(AsBytes("y")));
  EXPECT_THAT(gzip::Decompress(stream), Gives(text + "y"));
  EXPECT_THAT(gzip::Decompress(stream, 50'000), FailsWith(gzip::ErrTooLarge));
  // The missing byte belongs to the trailer of the second member, so all the data is there but its
  // check cannot be completed.
  EXPECT_THAT(gzip::Decompress(ByteView(stream).first(stream.size() - 1)), Fails());
}

}  // namespace
}  // namespace cv
