/*
 * Reads argument descriptions from JSON and moves decoded values to where a caller wants them.
 * Unpack checks for empty data before it decodes; its values, one for each argument that is not
 * indexed, then go into a map or through CopyInto into the caller's variable. The values carry no
 * names, so their order has to match that of NonIndexed.
 */
#include "codec/abi/arguments.h"

#include "base/json/decode.h"

namespace cv::abi {

CV_RECORD(ArgumentMarshaling, CV_CAMEL_FIELD(Name), CV_CAMEL_FIELD(Type),
          CV_CAMEL_FIELD(InternalType), CV_CAMEL_FIELD(Components), CV_CAMEL_FIELD(Indexed));

Status Argument::UnmarshalJSON(const json::Value& value) {
  auto written = CV_TRY(json::Decode<ArgumentMarshaling>(value), "argument json err");
  // The type is built before anything is assigned, so a failure leaves the argument as it was.
  Type = CV_TRY(NewType(written.Type, written.InternalType, written.Components));
  Name = std::move(written.Name);
  Indexed = written.Indexed;
  return {};
}

Arguments Arguments::NonIndexed() const {
  Arguments kept = *this;
  std::erase_if(kept, [](const Argument& argument) { return argument.Indexed; });
  return kept;
}

std::string Arguments::TypeList() const {
  std::string list;
  for (const Argument& argument : *this) {
    list.append(list.empty() ? "" : ",").append(argument.Type.Text);
  }
  return list;
}

// False for an empty list too, so a function without outputs may return empty data.
bool Arguments::HasData() const { return !std::ranges::all_of(*this, &Argument::Indexed); }

Result<Values> Arguments::Unpack(ByteView data) const {
  if (data.empty() && HasData()) {
    return ErrEmptyData;
  }
  return UnpackValues(data);
}

Status Arguments::UnpackIntoMap(ValueMap& out, ByteView data) const {
  Values values = CV_TRY(Unpack(data));
  for (size_t i = 0; const Argument& argument : NonIndexed()) {
    // Arguments with the same name, such as several unnamed ones, share a key, and the last value
    // stays.
    out[argument.Name] = std::move(values[i++]);
  }
  return {};
}

Status Arguments::CopyInto(const Destination& out, std::span<const Value> values) const {
  if (values.empty()) {
    return HasData() ? Errorf("abi: attempting to copy no values while arguments are expected")
                     : Status();
  }
  // Indexed arguments count here: an event with one indexed and one plain argument takes the tuple
  // path, though it has a single value.
  if (size() > 1) {
    return CopyTuple(out, values);
  }
  const bool has_first_field = out.Record != nullptr && !out.Parts->empty();
  return (has_first_field ? out.Parts->front() : out.Whole).Set(values.front());
}

Status Arguments::CopyTuple(const Destination& out, std::span<const Value> values) const {
  if (!out.Parts) {
    return Errorf("abi:[2] cannot unmarshal tuple in to {}", out.Whole.TypeName());
  }
  std::vector<std::string> names;
  std::ranges::transform(NonIndexed(), std::back_inserter(names), &Argument::Name);
  // Guards the reads by position below, which go up to the number of names.
  if (values.size() < names.size()) {
    return Errorf("abi: {} values to copy for {} arguments", values.size(), names.size());
  }

  if (out.Record == nullptr) {
    // Two values fit a list of three elements, whose third stays as it was, but not a list of one.
    if (out.Parts->size() < values.size()) {
      return Errorf("abi: insufficient number of arguments for unpack, want {}, got {}", size(),
                    out.Parts->size());
    }
    return internal::SetElements(*out.Parts, values.first(names.size()));
  }

  const auto positions = CV_TRY(MapArgNamesToStructFields(names, *out.Record));
  for (size_t i = 0; const std::string& name : names) {
    if (!positions.contains(name)) {
      return Errorf("abi: field {} can't be found in the given value", name);
    }
    // Values are taken in argument order, whatever the order of the record's fields. A failure
    // leaves the earlier fields stored.
    CV_TRY((*out.Parts)[positions.at(name)].Set(values[i++]));
  }
  return {};
}

}  // namespace cv::abi
