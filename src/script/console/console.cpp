/*
 * Offers one operation for each overload of `log` and turns each call into a log entry.
 * `Operations` works out the selectors from the lists of parameter types and names the operations
 * after them. All share the handler `Log`, which looks at the decoded values and need not know the
 * overload.
 */
#include "script/console/console.h"

#include "script/console/format.h"

namespace cv::script {
namespace {

using TypeList = std::vector<std::string>;

constexpr size_t kMaxParameters = 4;

std::vector<TypeList> Overloads() {
  // Breadth first, this gives every list of the four base types, from the empty one up.
  std::vector<TypeList> overloads(1);
  // The loop extends the lists that it has itself added, and stops at the first one with four
  // types. By then it has 1 + 4 + 16 + 64 + 256 = 341 lists.
  for (size_t i = 0; overloads[i].size() < kMaxParameters; ++i) {
    for (const char* type : {"uint256", "string", "bool", "address"}) {
      TypeList longer = overloads[i];
      longer.emplace_back(type);
      overloads.push_back(std::move(longer));
    }
  }

  overloads.insert(overloads.end(), {{"int256"}, TypeList{"string", "int256"}, {"bytes"}});
  for (size_t size = 1; size <= abi::kWordSize; ++size) {
    overloads.push_back({fmt::format("bytes{}", size)});
  }
  return overloads;
}

}  // namespace

std::vector<Operation<ConsolePrecompile>> ConsolePrecompile::Operations() {
  std::vector<Operation<ConsolePrecompile>> operations;
  for (const TypeList& types : Overloads()) {
    const abi::Arguments inputs = MakeArguments(types);
    const abi::Selector selector = abi::SelectorOf(abi::Signature("log", inputs));
    operations.emplace_back("Log_" + Bytes2Hex(selector), inputs, &ConsolePrecompile::Log);
  }
  return operations;
}

void ConsolePrecompile::Log(std::span<const abi::Value> values) const {
  // Only a string in first place is a format. For (uint256, string) both are plain values, joined
  // by a space.
  const auto* format = values.empty() ? nullptr : values.front().Get<std::string>();
  const std::string message = format ? ConsoleFormat(*format, values.subspan(1), complaints_)
                                     : ConsoleFormat("", values, complaints_);
  logger_.With("sender", sender_()).Info(message);
}

}  // namespace cv::script
