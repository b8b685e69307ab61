/*
 * Decodes ABI-encoded bytes into values, one for each argument that isn't indexed. `UnpackValues`
 * walks the heads with a single `Decoder`: `Next` checks that a word is there and charges for it,
 * `Read` follows an offset where the type needs one, and lists and tuples call `Next` again for
 * what they hold. The whole run draws on one budget.
 */
#include "codec/abi/arguments.h"

namespace cv::abi {
namespace {

// Offsets may point at the same contents again and again, so a little data can stand for a vast
// value. What is decoded may be this much larger than its encoding.
constexpr size_t kBudgetBase = size_t{16} << 20;
// One MiB of data may thus be charged 16 + 16 = 32 MiB before decoding stops.
constexpr size_t kBudgetFactor = 16;

Result<Value> ReadInteger(const Type& type, const U256& word) {
  const bool is_signed = type.T == IntTy;
  const bool negative = is_signed && word.BitLen() == 256;
  if (!type.IsSizedInteger()) {
    // In two's complement `-word` is the magnitude: a word of all ones negates to 1 and so gives
    // -1.
    return Value(negative ? -BigInt(-word) : BigInt(word));
  }
  // The word must be the extension of a number that fits. For int8 the limit is 7 bits: -128
  // inverts to 127 and passes, while -129 inverts to 128, which takes 8 bits, and is refused.
  if ((negative ? ~word : word).BitLen() > type.Size - (is_signed ? 1 : 0)) {
    return Errorf("abi: improperly encoded {} value", type.GetType());
  }
  return Value(SizedInteger{word.Uint64(), static_cast<uint8_t>(type.Size), is_signed});
}

/// Reads a value that is one word long.
Result<Value> ReadWord(const Type& type, ByteView word) {
  const U256 number = U256::Load(word.data());
  switch (type.T) {
    case IntTy:
    case UintTy:
      return ReadInteger(type, number);
    case BoolTy:
      if (number > 1) {
        return Errorf("abi: improperly encoded boolean value");
      }
      return Value(number == 1);
    case AddressTy:
      return Value(BytesToAddress(word));
    case HashTy:
      return Value(FixedString{CopyBytes(word)});
    case FunctionTy:
      if (number.Uint64() != 0) {
        return Error(fmt::format("abi: got improperly encoded function type, got [{}]",
                                 fmt::join(word, " ")));
      }
      [[fallthrough]];
    case FixedBytesTy:
      return Value(FixedString{CopyBytes(word.first(type.Size))});
    default:
      return Errorf("abi: unknown type {}", int{type.T});
  }
}

Error TooShort(ByteView block, const auto& needed) {
  return Errorf("abi: cannot unpack value: length insufficient {} require {}", block.size(),
                needed);
}

Error BeyondEnd(const auto& offset, ByteView block) {
  return Errorf("abi: cannot unpack value: offset {} would go over slice boundary (len={})", offset,
                block.size());
}

/// What follows a length word: all the rest of the block, which has at least `Length` bytes.
struct Contents {
  ByteView Data;
  size_t Length = 0;
};

Result<Contents> FindContents(ByteView block, const U256& offset) {
  // `Next` has found a whole word in the block, so the subtraction can't wrap. The comparison is
  // made on all 256 bits, before the offset is narrowed.
  if (offset > block.size() - kWordSize) {
    return BeyondEnd(BigInt(offset) + kWordSize, block);
  }
  const size_t start = offset.Uint64() + kWordSize;
  const U256 length = U256::Load(&block[offset.Uint64()]);
  // In a block of 96 bytes an offset of 32 leaves 32 bytes after the length word, so a length of
  // 33 fails as needing 97. For a slice the length counts elements, and `ReadList` applies the
  // tighter limit.
  if (length > block.size() - start) {
    const BigInt end = BigInt(length) + start;
    return end.IsInt64() ? TooShort(block, end) : Errorf("abi: length larger than int64: {}", end);
  }
  return Contents{block.subspan(start), length.Uint64()};
}

class Decoder {
 public:
  explicit Decoder(ByteView data) : budget_(kBudgetBase + kBudgetFactor * data.size()) {}

  /// Reads the value whose head is at `index`, and moves on to the next head. Offsets count from
  /// the beginning of `block`.
  Result<Value> Next(const Type& type, ByteView block, size_t& index) {
    if (index + kWordSize > block.size()) {
      return TooShort(block, index + kWordSize);
    }
    // Charged even when the contents are empty, since a list of empty strings takes memory too.
    CV_TRY(Spend(kWordSize));

    Result<Value> value = Read(type, block, index);
    // A dynamic value takes one word here, its offset, while a static uint8[3] takes 96 bytes.
    index += type.HeadSize;
    return value;
  }

 private:
  Result<Value> Read(const Type& type, ByteView block, size_t index) {
    const U256 offset = U256::Load(&block[index]);
    switch (type.T) {
      case StringTy:
      case BytesTy: {
        const Contents contents = CV_TRY(FindContents(block, offset));
        CV_TRY(Spend(contents.Length));
        const ByteView bytes = contents.Data.first(contents.Length);
        return type.T == BytesTy ? Value(CopyBytes(bytes)) : Value(std::string(AsText(bytes)));
      }
      case SliceTy: {
        const Contents contents = CV_TRY(FindContents(block, offset));
        return ReadList(type, contents.Data, contents.Length);
      }
      case ArrayTy:
        if (type.Dynamic && offset.Uint64() > block.size()) {
          return Errorf(
              "abi: cannot unpack array: offset greater than output length: offset: {}, "
              "len(output): {}",
              offset.Uint64(), block.size());
        }
        // A static array lies in place, a dynamic one at its offset. Either way the new block
        // begins at the first element, so inner offsets count from there.
        return ReadList(type, block.subspan(type.Dynamic ? offset.Uint64() : index), type.Size);
      case TupleTy:
        if (type.Dynamic && offset > block.size()) {
          return BeyondEnd(offset, block);
        }
        return ReadTuple(type, block.subspan(type.Dynamic ? offset.Uint64() : index));
      default:
        return ReadWord(type, block.subspan(index, kWordSize));
    }
  }

  Result<Value> ReadList(const Type& type, ByteView block, uint64_t count) {
    // Refuses a huge count before the loop, and dividing avoids an overflow. With 64 bytes left, 3
    // elements fail as needing 96.
    if (count > block.size() / kWordSize) {
      return BeyondEnd(BigInt(count) * kWordSize, block);
    }
    List list{.Fixed = type.T == ArrayTy};
    for (size_t index = 0; list.Elements.size() < count;) {
      list.Elements.push_back(CV_TRY(Next(*type.Elem, block, index)));
    }
    return Value(std::move(list));
  }

  Result<Value> ReadTuple(const Type& type, ByteView block) {
    Record record{.Type = type.TupleType};
    for (size_t index = 0; const Type& component : type.TupleElems) {
      record.Fields.push_back(CV_TRY(Next(component, block, index)));
    }
    return Value(std::move(record));
  }

  Status Spend(size_t size) {
    // Testing first keeps the unsigned budget from wrapping below zero.
    if (size > budget_) {
      return Errorf("abi: decoded value is far larger than its encoding");
    }
    budget_ -= size;
    return {};
  }

  size_t budget_;
};

}  // namespace

Result<Values> Arguments::UnpackValues(ByteView data) const {
  Decoder decoder(data);
  Values values;
  values.reserve(size());
  for (size_t index = 0; const Argument& argument : *this) {
    // An indexed argument has no head in `data`, so `index` stays put.
    if (!argument.Indexed) {
      values.push_back(CV_TRY(decoder.Next(argument.Type, data, index)));
    }
  }
  return values;
}

}  // namespace cv::abi
