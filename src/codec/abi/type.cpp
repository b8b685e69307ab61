/*
 * Parses the type texts of a contract's description into a tree of Type nodes. NewType starts
 * Parse at depth zero. Parse peels list suffixes from the right through ListOf, passes tuples to
 * ParseTuple, which calls Parse again for each component, and builds the elementary types itself.
 * On the way up, each list or tuple works out from its parts whether it is dynamic and how many
 * bytes its head takes, which the encoder relies on.
 */
#include "codec/abi/type.h"

#include <set>

#include "base/address.h"
#include "base/text.h"

namespace cv::abi {
namespace {

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// A function value is an address followed by a four-byte selector, 24 bytes in all.
constexpr size_t kFunctionSize = AddressLength + 4;

using Components = std::span<const ArgumentMarshaling>;

Result<Type> Parse(std::string_view text, std::string_view internal_type, Components components,
                   size_t depth);

// Clamps rather than wraps, so a huge declared array can't end up with a small head size.
uint64_t Saturated(Uint128 size) { return size > UINT64_MAX ? UINT64_MAX : size; }

/// The run of `alphabet` that begins `text`, which may be empty.
std::string_view LeadingRun(std::string_view text, std::string_view alphabet) {
  return text.substr(0, text.find_first_not_of(alphabet));
}

/// Takes the next run of `alphabet`, and what precedes it, off `text`. Empty if there is none.
std::string_view TakeRun(std::string_view& text, std::string_view alphabet) {
  // If no character of the alphabet is left, the whole text is dropped and the run is empty.
  text.remove_prefix(std::min(text.find_first_of(alphabet), text.size()));
  const std::string_view run = LeadingRun(text, alphabet);
  text.remove_prefix(run.size());
  return run;
}

Result<uint64_t> ParseSize(std::string_view text) {
  if (const std::optional<int64_t> size = ParseInteger<int64_t>(text)) {
    return *size;
  }
  // Callers pass digits, or digits around an "x". Without an "x", the number can only have failed
  // by being too large.
  return Errorf("abi: error parsing variable size: parsing {}: {}", Quote(text),
                Contains(text, "x") ? "invalid syntax" : "value out of range");
}

/// The number that begins `text`, such as "256" or "128x18".
std::string_view LeadingWidth(std::string_view text) {
  const std::string_view digits = LeadingRun(text, kDigits);
  if (digits.empty() || !text.substr(digits.size()).starts_with('x')) {
    return digits;
  }
  const size_t decimals = LeadingRun(text.substr(digits.size() + 1), kDigits).size();
  // Takes the "x" only with digits behind it: "128x18" stays whole, while "128x" gives "128". The
  // whole form then fails in ParseSize as invalid syntax.
  return decimals == 0 ? digits : text.substr(0, digits.size() + 1 + decimals);
}

Result<Type> ListOf(Type element, std::string_view suffix) {
  // Starts as a slice, which is dynamic whatever it holds. A count found below turns it into an
  // array.
  Type type{.T = SliceTy, .Text = element.Text + std::string(suffix), .Dynamic = true};
  const std::string_view count = TakeRun(suffix, kDigits);
  // A second run of digits, as in "[2x3]", is refused.
  if (!TakeRun(suffix, kDigits).empty()) {
    return Errorf("invalid formatting of array type");
  }

  if (!count.empty()) {
    type.T = ArrayTy;
    type.Size = CV_TRY(ParseSize(count));
    // An array is dynamic only if its elements are: string[2] is, uint256[2] isn't.
    type.Dynamic = element.Dynamic;
    // A dynamic array puts just an offset in the head. A static one lies there in full, so
    // uint256[3] takes 96 bytes and uint256[2][3] takes 192. The product is formed in 128 bits
    // because both factors may be large.
    type.HeadSize = type.Dynamic ? kWordSize : Saturated(Uint128{type.Size} * element.HeadSize);
  }
  // Comes last, since the text, dynamism and head size of the element are read above and the move
  // gives it away.
  type.Elem = std::make_shared<Type>(std::move(element));
  return type;
}

Result<Type> ParseTuple(std::string_view internal_type, Components components, size_t depth) {
  Type type{.T = TupleTy};
  RecordType record;
  std::set<std::string> taken;
  Uint128 size = 0;

  for (const ArgumentMarshaling& component : components) {
    Type element =
        CV_TRY(Parse(component.Type, component.InternalType, component.Components, depth + 1));
    // The record field gets a camel case name, while the component's own name is kept as the JSON
    // key and in TupleRawNames, by which the encoder matches fields.
    std::string name = ToCamelCase(component.Name);
    if (name.empty()) {
      return Errorf("abi: purely anonymous or underscored field is not supported");
    }
    // Components "a_b" and "A_b" both give "AB", so the second field becomes "AB0".
    name = ResolveNameConflict(name, [&](const std::string& each) { return taken.contains(each); });
    // Still needed after camel case: "1st" stays "1st", which can't begin an identifier.
    if (!IsValidFieldName(name)) {
      return Errorf("field {} has invalid name", record.Fields.size());
    }

    // Has to run before the name is moved into the record.
    taken.insert(name);
    record.Fields.push_back({.Name = std::move(name), .JSONKey = component.Name});
    size += element.HeadSize;
    type.Dynamic |= element.Dynamic;
    type.TupleElems.push_back(std::move(element));
    type.TupleRawNames.push_back(component.Name);
  }

  if (constexpr std::string_view kPrefix = "struct "; internal_type.starts_with(kPrefix)) {
    // Removes the dots of a qualified name, so "struct Lib.Point" gives "LibPoint".
    type.TupleRawName = ReplaceAll(internal_type.substr(kPrefix.size()), ".", "");
  }
  type.Text = fmt::format("({})", fmt::join(type.TupleElems, ","));
  // One dynamic component makes the whole tuple dynamic, with a single offset as its head.
  // Otherwise the heads add up: (uint256,uint256[3]) takes 32 + 96 = 128 bytes.
  type.HeadSize = type.Dynamic ? kWordSize : Saturated(size);
  record.Name = "struct" + type.Text;
  type.TupleType = std::make_shared<RecordType>(std::move(record));
  return type;
}

Result<Type> Parse(std::string_view text, std::string_view internal_type, Components components,
                   size_t depth) {
  // Each list suffix and each tuple level adds one, which bounds the recursion for hostile or
  // broken descriptions.
  if (depth > Type::kMaxDepth) {
    return Errorf("abi: type is nested too deeply");
  }
  if (std::ranges::count(text, '[') != std::ranges::count(text, ']')) {
    return Errorf("invalid arg type in abi");
  }
  // The last bracket is the outermost dimension: uint8[2][] is a slice of uint8[2].
  if (const size_t bracket = text.rfind('['); bracket != std::string_view::npos) {
    // Drops the matching dimension from the internal type, so that "struct Point[]" reaches
    // ParseTuple as "struct Point".
    internal_type = internal_type.substr(0, internal_type.rfind('['));
    Type element = CV_TRY(Parse(text.substr(0, bracket), internal_type, components, depth + 1));
    return ListOf(std::move(element), text.substr(bracket));
  }

  std::string_view rest = text;
  const std::string_view word = TakeRun(rest, kLetters);
  if (word.empty()) {
    return Errorf("invalid type '{}'", text);
  }
  const std::string_view digits = LeadingWidth(rest);
  // Zero stands for a missing width. A malformed width fails here, before the word itself is
  // looked at.
  const uint64_t width = digits.empty() ? 0 : CV_TRY(ParseSize(digits));

  const auto elementary = [&](TypeKind kind, uint64_t size = 0) {
    const bool dynamic = kind == StringTy || kind == BytesTy;
    return Type{.T = kind, .Size = size, .Text = std::string(text), .Dynamic = dynamic};
  };
  if (word == "int" || word == "uint") {
    // A bare "int" or "uint" is refused: it leaves the chain and ends at the error below.
    if (!digits.empty()) {
      return elementary(word == "int" ? IntTy : UintTy, width);
    }
  } else if (word == "bytes") {
    // "bytes" is dynamic, "bytes4" is fixed, and "bytes33" exceeds a word and is unsupported.
    if (width <= kWordSize) {
      return elementary(width == 0 ? BytesTy : FixedBytesTy, width);
    }
  } else if (word == "bool" || word == "string") {
    return elementary(word == "bool" ? BoolTy : StringTy);
  } else if (word == "function") {
    return elementary(FunctionTy, kFunctionSize);
  } else if (word == "tuple") {
    return ParseTuple(internal_type, components, depth);
  } else if (word == "address" || internal_type.starts_with("contract ")) {
    return elementary(AddressTy, AddressLength);
  }
  return Errorf("unsupported arg type: {}", text);
}

}  // namespace

bool Type::IsSizedInteger() const {
  return (T == IntTy || T == UintTy) && (Size == 8 || Size == 16 || Size == 32 || Size == 64);
}

std::string Type::GetType() const {
  switch (T) {
    case IntTy:
    case UintTy:
      return IsSizedInteger() ? fmt::format("{}int{}", T == UintTy ? "u" : "", Size) : "BigInt";
    case BoolTy:
      return "bool";
    case StringTy:
      return "string";
    case SliceTy:
      // Dimensions come out in the reverse of the ABI's order: uint256[2][] gives "[][2]BigInt".
      // Lists need their element set, and tuples their record type.
      return "[]" + Elem->GetType();
    case ArrayTy:
      return fmt::format("[{}]{}", Size, Elem->GetType());
    case TupleTy:
      return TupleType->Name;
    case AddressTy:
      return "Address";
    case BytesTy:
      return "[]uint8";
    case FixedBytesTy:
    case FunctionTy:
      return fmt::format("[{}]uint8", Size);
    case HashTy:
    case FixedPointTy:
      return "[32]uint8";
  }
  // Reached only if the kind is none of those handled above.
  Panic("Invalid type");
}

Result<Type> NewType(std::string_view text, std::string_view internal_type, Components components) {
  return Parse(text, internal_type, components, 0);
}

}  // namespace cv::abi
