// The input is a contract's description, and then data that each of its entries unpacks.

#include "codec/abi/abi.h"
#include "codec/abi/revert.h"
#include "fuzz/support/target.h"

namespace cv::fuzz {
namespace {

void Unpack(const abi::Arguments& arguments, ByteView data) {
  abi::ValueMap by_name;
  (void)arguments.UnpackIntoMap(by_name, data);

  // Data that does not fit the types is a normal outcome for arbitrary input, so it ends the check
  // quietly.
  const Result<abi::Values> values = arguments.UnpackValues(data);
  if (!values) {
    return;
  }
  for (const abi::Value& value : *values) {
    (void)value.String();
  }

  // Indexed arguments of an event are not part of its data, so the values match the others alone.
  if (const Result<Bytes> packed = arguments.NonIndexed().PackValues(*values)) {
    const Result<abi::Values> again = arguments.UnpackValues(*packed);
    // A value that takes no room, such as an empty tuple, cannot be read at the very end.
    Expect(!again || *again == *values, "packed values unpack to the same");
  }
}

// Describes one entry named f, whose first argument has the given type, and a fallback. The
// components matter to the tuple types. Braces are doubled because the text is a format string.
std::string Describe(std::string_view kind, std::string_view type) {
  return fmt::format(
      R"([{{"type":"{0}","name":"f","stateMutability":"view","outputs":[],"inputs":[)"
      R"({{"name":"a","type":"{1}","internalType":"struct A.B","indexed":false,"components":[)"
      R"({{"name":"x","type":"int8"}},{{"name":"y_z","type":"string"}}]}},)"
      R"({{"name":"b","type":"uint256"}}]}},{{"type":"fallback"}}])",
      kind, type);
}

}  // namespace

const bool kTakesDocuments = true;

Start MakeStart() {
  Start start = {.Words = {"[]", "[0]", "[2]", "[4294967296]", "uint", "int", "bytes", "tuple",
                           "receive", "constructor", "payable", R"("anonymous":true,)"}};

  // Small words are good offsets, lengths and values alike.
  std::string data;
  // Each word is 31 zero bytes and then the number. Read as a `string[]`, the data gives offset
  // 64, a length of 1 in the third word, an offset of 32 from the fourth, and there a string of
  // one byte.
  for (const char word : {64, 1, 1, 32, 1, 64, 1, 0, 0}) {
    start.Words.push_back(std::string(abi::kWordSize - 1, '\0') + word);
    data += start.Words.back();
  }

  // Three kinds with twelve types make 36 seeds, each followed by the same data.
  for (const char* kind : {"function", "event", "error"}) {
    for (const char* type : {"uint64", "int24", "bool", "address", "bytes3", "bytes", "function",
                             "string[]", "uint8[2][]", "bytes[1]", "tuple", "tuple[]"}) {
      start.Seeds.push_back(JoinHalves(Describe(kind, type), data));
    }
  }
  // An empty contract with well-formed revert data, for the part of `Run` that needs no
  // description.
  start.Seeds.push_back(JoinHalves("[]", AsText(abi::PackRevert("reason"))));
  return start;
}

// Revert data is tried before the description is parsed, so that a broken description does not
// keep it from being tested.
void Run(std::string_view input) {
  const auto [description, text] = Halves(input);
  const ByteView data = AsBytes(text);
  (void)abi::UnpackRevert(data);

  const Result<abi::ABI> contract = abi::JSON(std::string(description));
  if (!contract) {
    return;
  }

  // Generic because the maps of methods, events and errors hold different types.
  const auto unpack_inputs = [&](const auto& entries) {
    for (const auto& [name, entry] : entries) {
      (void)entry.String();
      (void)contract->Unpack(name, data);
      Unpack(entry.Inputs, data);
    }
  };
  unpack_inputs(contract->Methods);
  unpack_inputs(contract->Events);
  unpack_inputs(contract->Errors);
  Unpack(contract->Constructor.Inputs, data);
  (void)contract->MethodById(data);
}

}  // namespace cv::fuzz
