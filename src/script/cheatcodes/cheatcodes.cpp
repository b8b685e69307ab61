/*
 * Joins the four groups of cheatcodes into one table and gives overloads distinct names.
 */
#include "script/cheatcodes/cheatcodes.h"

#include "base/text.h"

namespace cv::script {

cheatcodes::Table CheatCodesPrecompile::Operations() {
  using namespace cheatcodes;

  Table table;
  for (const auto group : {Chain, Values, Tools, Refusals}) {
    std::ranges::move(group(), std::back_inserter(table));
  }

  std::map<std::string, size_t> overloads;
  for (const AnyOperation& row : table) {
    ++overloads[row.Name];
  }
  for (AnyOperation& row : table) {
    if (overloads[row.Name] > 1) {
      // Each overload of "Prank" is renamed: the one-address form gets the selector of
      // `prank(address)` as its suffix.
      const std::string signature = abi::Signature(LowerFirst(row.Name), row.Inputs);
      row.Name += "_" + Bytes2Hex(abi::SelectorOf(signature));
    }
  }
  return table;
}

}  // namespace cv::script
