/*
 * Encodes values by the contract ABI's layout of heads and tails. PackValues pairs each argument
 * type with its value and hands the pairs to an Encoder, which appends to a single buffer. Write
 * chooses the encoding by type, and lists and tuples come back to WriteSequence with their own
 * elements, so nesting is handled by recursion. A value that doesn't fit its type ends the whole
 * encoding with an error.
 */
#include "codec/abi/arguments.h"

namespace cv::abi {
namespace {

/// A value and the type to encode it as.
struct Item {
  // Both pointers are borrowed, so the type and the value must outlive the WriteSequence call that
  // reads them.
  const abi::Type* Type;
  const abi::Value* Value;
};

/// The coarse class of type by which a mismatch is told.
std::string KindOf(const Type& type) {
  switch (type.T) {
    case SliceTy:
    case BytesTy:
      return "slice";
    case IntTy:
    case UintTy:
    case BoolTy:
    case StringTy:
      return type.GetType();
    case TupleTy:
      return "struct";
    default:
      return "array";
  }
}

std::string KindOf(const Value& value) {
  if (const auto* list = value.Get<List>()) {
    return list->Fixed ? "array" : "slice";
  }
  if (value.GetBytes()) {
    return value.Get<Bytes>() ? "slice" : "array";
  }
  return value.Get<Record>() ? "struct" : value.TypeName();
}

Error CannotUse(std::string_view given, std::string_view expected) {
  return Errorf("abi: cannot use {} as type {} as argument", given, expected);
}

Error WrongKind(const Type& type, const Value& value) {
  return CannotUse(KindOf(value), KindOf(type));
}

std::string FormatSlice(std::string_view kind, uint64_t size) {
  return fmt::format("[{}]{}", size, kind);
}

Status CheckElements(const Type& type, const Value& value, const Values& elements) {
  const Type& element = *type.Elem;
  const std::string expected = KindOf(element);
  // Only the first element is compared here; a later misfit is left to Write when it gets there.
  // An empty list takes the expected kind and so passes.
  const std::string given = elements.empty() ? expected : KindOf(elements.front());
  // A slice may have any length, but an array needs exactly the declared one: two elements for
  // uint8[3] are refused.
  if (type.T == ArrayTy && elements.size() != type.Size) {
    return CannotUse(FormatSlice(given, elements.size()), FormatSlice(expected, type.Size));
  }
  // Nested lists are checked in their own turn, where either kind serves for the other.
  if (element.Elem == nullptr && given != expected) {
    return CannotUse(value.TypeName(), FormatSlice(expected, type.Size));
  }
  return {};
}

// Places in the buffer are kept as indices across writes, because growth may move the storage.
class Encoder {
 public:
  /// Writes the heads of all items, then the tails of the dynamic ones.
  Status WriteSequence(std::span<const Item> items) {
    // Offsets count from here rather than from the start of the buffer, so a nested sequence
    // encodes the same wherever it lands.
    const size_t start = out_.size();
    for (const auto [type, value] : items) {
      if (type->Dynamic) {
        // Reserves the head, since the place of the tail isn't known until all heads are written.
        WriteWord(0);
      } else {
        CV_TRY(Write(*type, *value));
      }
    }

    // Walks the heads again in the same order. For (uint256, string) the string's head lies at
    // byte 32 and receives 64, because its tail begins right after the two heads.
    for (size_t head = start; const auto [type, value] : items) {
      if (type->Dynamic) {
        // Must precede Write: only now is the end of the buffer the beginning of this tail.
        U256(out_.size() - start).Store(&out_[head]);
        CV_TRY(Write(*type, *value));
      }
      // A static list or tuple may take several words of head, so a fixed step of one word would
      // miss the heads after it.
      head += type->HeadSize;
    }
    return {};
  }

  Bytes Finish() { return std::move(out_); }

 private:
  Status Write(const Type& type, const Value& value) {
    switch (type.T) {
      case IntTy:
      case UintTy:
        return WriteInteger(type, value);
      case BoolTy:
        if (const auto* flag = value.Get<bool>()) {
          WriteWord(*flag ? 1 : 0);
          return {};
        }
        return WrongKind(type, value);
      case StringTy:
        if (const auto* text = value.Get<std::string>()) {
          WriteSized(AsBytes(*text));
          return {};
        }
        return WrongKind(type, value);
      case BytesTy:
        if (const auto* bytes = value.Get<Bytes>()) {
          WriteSized(*bytes);
          return {};
        }
        // A list that isn't fixed also counts as a slice, and the usual message would then set
        // "slice" against "slice".
        return KindOf(value) == KindOf(type) ? Errorf("bytes type is neither slice nor array")
                                             : WrongKind(type, value);
      case AddressTy:
      case FixedBytesTy:
      case FunctionTy:
        return WriteByteArray(type, value);
      case SliceTy:
      case ArrayTy:
        return WriteList(type, value);
      case TupleTy:
        return WriteTuple(type, value);
      default:
        return Errorf("could not pack element, unknown type: {}", int{type.T});
    }
  }

  Status WriteInteger(const Type& type, const Value& value) {
    // Widths without a sized form, such as uint256, take a BigInt. One given for uint8 skips this
    // branch and is refused below.
    if (const auto* wide = value.Get<BigInt>(); wide && !type.IsSizedInteger()) {
      WriteWord(wide->WrapToU256());
      return {};
    }

    const auto* number = value.Get<SizedInteger>();
    // Width and sign must both match; a uint8 value isn't widened to fit uint16.
    if (!number || number->Width != type.Size || number->Signed != (type.T == IntTy)) {
      return WrongKind(type, value);
    }
    // Extends the sign over the upper three limbs. An int8 of -1, held as 64 one bits, fills them
    // with ones, and 5 leaves them zero.
    const uint64_t fill = number->Signed && static_cast<int64_t>(number->Bits) < 0 ? UINT64_MAX : 0;
    WriteWord({number->Bits, fill, fill, fill});
    return {};
  }

  Status WriteByteArray(const Type& type, const Value& value) {
    if (KindOf(value) != KindOf(type)) {
      return WrongKind(type, value);
    }
    const std::optional<ByteView> bytes = value.GetBytes();
    // The limit of one word keeps the copy inside the space that Extend adds and the indent from
    // wrapping below zero.
    if (!bytes || bytes->size() > kWordSize ||
        (type.T == FixedBytesTy && bytes->size() != type.Size)) {
      return CannotUse(value.TypeName(), type.GetType());
    }

    // An address is aligned to the right, so its 20 bytes start at offset 12. The other types
    // start at 0, with the zeros behind them.
    const size_t indent = type.T == AddressTy ? kWordSize - bytes->size() : 0;
    std::ranges::copy(*bytes, Extend(kWordSize) + indent);
    return {};
  }

  Status WriteList(const Type& type, const Value& value) {
    // This local has to live until the sequence is written, because the items point into its
    // elements.
    const std::optional<List> list = value.GetList();
    if (!list) {
      return CannotUse(value.TypeName(), FormatSlice(KindOf(type), type.Size));
    }
    CV_TRY(CheckElements(type, value, list->Elements));

    std::vector<Item> items;
    items.reserve(list->Elements.size());
    for (const Value& element : list->Elements) {
      items.push_back({type.Elem.get(), &element});
    }
    // An array's length is part of its type, so only a slice writes a count. The count goes before
    // the sequence starts, and element offsets therefore don't include it.
    if (type.T == SliceTy) {
      WriteWord(items.size());
    }
    return WriteSequence(items);
  }

  Status WriteTuple(const Type& type, const Value& value) {
    const auto* record = value.Get<Record>();
    if (record == nullptr) {
      return WrongKind(type, value);
    }
    // Fields are found by name, so the record may order them differently from the tuple.
    const auto positions = CV_TRY(MapArgNamesToStructFields(type.TupleRawNames, *record->Type));

    std::vector<Item> items;
    for (const std::string& name : type.TupleRawNames) {
      if (!positions.contains(name)) {
        return Errorf("field {} for tuple not found in the given struct", name);
      }
      // Before the push, the size of the list is the index of the current component.
      items.push_back({&type.TupleElems[items.size()], &record->Fields[positions.at(name)]});
    }
    return WriteSequence(items);
  }

  void WriteWord(const U256& word) { word.Store(Extend(kWordSize)); }

  void WriteSized(ByteView bytes) {
    WriteWord(bytes.size());
    // Rounds up to whole words: 33 bytes take 64, 32 take 32, and an empty value takes nothing
    // beyond its length word.
    std::ranges::copy(bytes, Extend((bytes.size() + kWordSize - 1) / kWordSize * kWordSize));
  }

  /// Appends zeros, and gives their beginning.
  uint8_t* Extend(size_t size) {
    // The pointer is good only until the next call, since resizing may move the buffer.
    out_.resize(out_.size() + size);
    return out_.data() + out_.size() - size;
  }

  Bytes out_;
};

}  // namespace

Result<Bytes> Arguments::PackValues(std::span<const Value> values) const {
  // Equal counts also keep the indexing of the values below in range.
  if (values.size() != size()) {
    return Errorf("argument count mismatch: got {} for {}", values.size(), size());
  }

  std::vector<Item> items;
  items.reserve(size());
  for (const Argument& argument : *this) {
    items.push_back({&argument.Type, &values[items.size()]});
  }
  Encoder encoder;
  CV_TRY(encoder.WriteSequence(items));
  return encoder.Finish();
}

}  // namespace cv::abi
