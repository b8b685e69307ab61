/*
 * Reads a contract's description into maps of methods, events and errors, then uses them to find
 * entries by identifier and to encode and decode values. UnmarshalJSON passes the entries to Add,
 * which files them by type, and the const lookups only read what it stored. Two private sets
 * remember the methods and events whose list was missing, so that GetArguments can refuse them
 * while it accepts an empty list.
 */
#include "codec/abi/abi.h"

#include "base/json/decode.h"

namespace cv::abi {

/// One element of the description's array.
struct DescriptionEntry {
  std::string Type;
  std::string Name;
  // Absent and empty differ: an absent list makes a later Unpack by that name fail, an empty one
  // means there is nothing to decode.
  std::optional<std::vector<Argument>> Inputs;
  std::optional<std::vector<Argument>> Outputs;
  std::string StateMutability;
  bool Constant = false;
  bool Payable = false;
  bool Anonymous = false;
};

CV_RECORD(DescriptionEntry, CV_CAMEL_FIELD(Type), CV_CAMEL_FIELD(Name), CV_CAMEL_FIELD(Inputs),
          CV_CAMEL_FIELD(Outputs), CV_CAMEL_FIELD(StateMutability), CV_CAMEL_FIELD(Constant),
          CV_CAMEL_FIELD(Payable), CV_CAMEL_FIELD(Anonymous));

namespace {

// Swaps the list out but leaves the optional engaged, so Add can still ask afterwards whether the
// description had one. An absent list gives no arguments.
Arguments Take(std::optional<std::vector<Argument>>& listed) {
  Arguments arguments;
  if (listed) {
    arguments.swap(*listed);
  }
  return arguments;
}

// Overloads share a written name but need separate keys, so a key may differ from the written
// name. Lookups by name go by the key.
std::string FreeName(std::string_view name, const auto& entries) {
  return ResolveNameConflict(name, [&](const std::string& each) { return entries.contains(each); });
}

/// The first entry whose identifier begins with `id`.
template <class Entry>
Result<const Entry*> FindByID(const ABI::ByName<Entry>& entries, ByteView id,
                              std::string_view kind) {
  // The map is ordered by name, so if several identifiers begin with `id`, the first by name wins.
  // The pointer leads into the map and dangles once UnmarshalJSON clears it.
  for (const auto& [name, entry] : entries) {
    if (HasPrefix(entry.ID, id)) {
      return &entry;
    }
  }
  return Errorf("no {} with id: {}", kind, hex::Encode(id));
}

}  // namespace

Status ABI::UnmarshalJSON(const json::Value& value) {
  auto entries = CV_TRY(json::Decode<std::vector<DescriptionEntry>>(value));
  Methods.clear();
  Events.clear();
  Errors.clear();
  methods_without_outputs_.clear();
  events_without_inputs_.clear();

  for (DescriptionEntry& entry : entries) {
    CV_TRY(Add(std::move(entry)));
  }
  return {};
}

Status ABI::Add(DescriptionEntry entry) {
  const auto unnamed = [&](FunctionType type, Arguments inputs = {}) {
    return NewMethod("", "", type, entry.StateMutability, entry.Constant, entry.Payable,
                     std::move(inputs), {});
  };

  if (entry.Type == "function") {
    const std::string name = FreeName(entry.Name, Methods);
    Methods[name] =
        NewMethod(name, entry.Name, FunctionType::Function, entry.StateMutability, entry.Constant,
                  entry.Payable, Take(entry.Inputs), Take(entry.Outputs));
    // The test works after Take, which doesn't reset the optional. The key is recorded, not the
    // written name, since GetArguments searches by key.
    if (!entry.Outputs) {
      methods_without_outputs_.insert(name);
    }
  } else if (entry.Type == "event") {
    const std::string name = FreeName(entry.Name, Events);
    Events[name] = NewEvent(name, entry.Name, entry.Anonymous, Take(entry.Inputs));
    if (!entry.Inputs) {
      events_without_inputs_.insert(name);
    }
  } else if (entry.Type == "error") {
    // Errors get no free name: a second one with the same name replaces the first.
    Errors[entry.Name] = NewError(entry.Name, Take(entry.Inputs));
  } else if (entry.Type == "constructor") {
    Constructor = unnamed(FunctionType::Constructor, Take(entry.Inputs));
  } else if (entry.Type == "fallback") {
    // The function type doubles as the mark that a fallback was seen, so it must be tested before
    // the assignment below sets it.
    if (HasFallback()) {
      return Errorf("only single fallback is allowed");
    }
    Fallback = unnamed(FunctionType::Fallback);
  } else if (entry.Type == "receive") {
    if (HasReceive()) {
      return Errorf("only single receive is allowed");
    }
    if (entry.StateMutability != "payable") {
      return Errorf("the statemutability of receive can only be payable");
    }
    Receive = unnamed(FunctionType::Receive);
  } else {
    return Errorf("abi: could not recognize type {} of field {}", entry.Type, entry.Name);
  }
  return {};
}

Result<const Method*> ABI::MethodById(ByteView data) const {
  // Taking the first bytes of a shorter view would be undefined. Whatever follows the selector is
  // ignored.
  if (data.size() < kSelectorSize) {
    return Errorf("data too short ({} bytes) for abi method lookup", data.size());
  }
  return FindByID(Methods, data.first(kSelectorSize), "method");
}

Result<const Event*> ABI::EventByID(const Hash& id) const { return FindByID(Events, id, "event"); }

Result<const ContractError*> ABI::ErrorByID(const Selector& id) const {
  return FindByID(Errors, id, "error");
}

Result<Bytes> ABI::PackValues(std::string_view name, std::span<const Value> values) const {
  // A constructor has no selector, so its arguments come bare. A method with two uint256 inputs
  // gives 4 + 2 * 32 = 68 bytes.
  if (name.empty()) {
    return Constructor.Inputs.PackValues(values);
  }
  const auto found = Methods.find(name);
  if (found == Methods.end()) {
    return Errorf("method '{}' not found", name);
  }
  return Concat(found->second.ID, CV_TRY(found->second.Inputs.PackValues(values)));
}

Result<Values> ABI::Unpack(std::string_view name, ByteView data) const {
  return CV_TRY(GetArguments(name, data))->Unpack(data);
}

Status ABI::UnpackIntoMap(ValueMap& out, std::string_view name, ByteView data) const {
  return CV_TRY(GetArguments(name, data))->UnpackIntoMap(out, data);
}

Result<const Arguments*> ABI::GetArguments(std::string_view name, ByteView data) const {
  const auto method = Methods.find(name);
  // A method's outputs fill whole words of 32 bytes, so 33 bytes fail here. Empty data passes, and
  // is left to Arguments::Unpack. Event data is not held to this unless a method has the same
  // name.
  if (method != Methods.end() && data.size() % kWordSize != 0) {
    return Error(fmt::format("abi: improperly formatted output: {} - Bytes: [{}]",
                             Quote(AsText(data)), fmt::join(data, " ")));
  }

  // An event hides a method of the same name, even when the event itself is refused for lack of an
  // input list.
  if (const auto event = Events.find(name); event != Events.end()) {
    if (!events_without_inputs_.contains(name)) {
      return &event->second.Inputs;
    }
  } else if (method != Methods.end() && !methods_without_outputs_.contains(name)) {
    return &method->second.Outputs;
  }
  return Errorf("abi: could not locate named method or event: {}", name);
}

Result<ABI> JSON(std::string text) {
  return json::Decode<ABI>(CV_TRY(json::ParseFirst(std::move(text))).first);
}

}  // namespace cv::abi
