/*
 * Looks up and writes a chain's addresses by field name, through a map that ByName builds anew for
 * each call.
 */
#include "genesis/registry/address_list.h"

#include <map>

#include "base/json/encode.h"

namespace cv::registry {
namespace {

std::map<std::string_view, Address> ByName(const AddressList& list) {
  std::map<std::string_view, Address> addresses;
  ForEachField<AddressList>([&](const auto& field) { addresses[field.Name] = field.Of(list); });
  return addresses;
}

}  // namespace

Result<Address> AddressList::AddressFor(std::string_view name) const {
  const auto addresses = ByName(*this);
  const auto found = addresses.find(name);
  // Both names are fields and so are in the map, which is why they must be refused explicitly.
  // MarshalJSON still writes them when they aren't zero.
  if (found == addresses.end() || name == "TessaranConfig" || name == "DAChallengeAddress") {
    return Errorf("no such name {}", name);
  }
  if (found->second.Value.IsZero()) {
    return Errorf("no address or zero address specified for  {}", name);
  }
  return found->second;
}

void AddressList::MarshalJSON(json::Writer& writer) const {
  auto addresses = ByName(*this);
  std::erase_if(addresses, [](const auto& entry) { return entry.second.Value.IsZero(); });
  json::Encode(writer, addresses);
}

}  // namespace cv::registry
