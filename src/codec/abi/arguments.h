#pragma once

#include "codec/abi/assign.h"
#include "codec/abi/type.h"

namespace cv::json {
class Value;
}

namespace cv::abi {

inline constexpr FixedError ErrEmptyData{
    "abi: attempting to unmarshal an empty string while arguments are expected"};

struct Argument {
  std::string Name;
  abi::Type Type;
  bool Indexed = false;  ///< Of an event: the value travels in a topic, not in the data.

  Status UnmarshalJSON(const json::Value& value);
};

using ValueMap = std::map<std::string, Value>;

/// The inputs or the outputs of a function, an event or an error.
class Arguments : public std::vector<Argument> {
 public:
  using vector::vector;

  Arguments NonIndexed() const;

  /// The canonical type texts, joined by commas.
  std::string TypeList() const;

  /// Encodes one value for each argument, indexed or not. Integers of up to 64 bits must have
  /// exactly their type's width; the range of wider ones is not checked. The fields of a record
  /// are matched to a tuple's components by name.
  Result<Bytes> PackValues(std::span<const Value> values) const;
  Result<Bytes> Pack(const auto&... values) const { return PackValues(ToValues(values...)); }

  /// Decodes one value for each argument that is not indexed. Padding and trailing data are not
  /// examined.
  Result<Values> UnpackValues(ByteView data) const;

  /// The same, but empty data fails with `ErrEmptyData`.
  Result<Values> Unpack(ByteView data) const;

  Status UnpackIntoMap(ValueMap& out, ByteView data) const;

  /// Stores unpacked values. Several arguments go into a record by name, or into a tuple, a list or
  /// an array by position. A single one goes into a record's first field, or else into `out`.
  template <class T>
  Status Copy(T& out, std::span<const Value> values) const {
    Destination destination{.Whole = Place::Of(out)};
    if constexpr (Described<T>) {
      destination.Record = RecordTypeOf<T>().get();
    }
    if constexpr (Described<T> || kIsInstance<T, std::tuple> || kIsArray<T> ||
                  (Sequence<T> && !std::same_as<T, std::vector<bool>>)) {
      destination.Parts = PartsOf(out);
    }
    return CopyInto(destination, values);
  }

 private:
  struct Destination {
    Place Whole;
    const RecordType* Record = nullptr;
    std::optional<std::vector<Place>> Parts;
  };

  bool HasData() const;
  Status CopyInto(const Destination& out, std::span<const Value> values) const;
  Status CopyTuple(const Destination& out, std::span<const Value> values) const;
};

}  // namespace cv::abi
