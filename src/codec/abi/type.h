#pragma once

#include <memory>

#include "codec/abi/names.h"

/// The contract ABI: its types, its encoding, and the descriptions that compilers write.
namespace cv::abi {

inline constexpr size_t kWordSize = 32;

enum TypeKind : uint8_t {
  IntTy,
  UintTy,
  BoolTy,
  StringTy,
  SliceTy,
  ArrayTy,
  TupleTy,
  AddressTy,
  FixedBytesTy,
  BytesTy,
  HashTy,        ///< Never produced by parsing.
  FixedPointTy,  ///< Never produced by parsing.
  FunctionTy,
};

/// An argument, or a component of a tuple, as a description writes it.
struct ArgumentMarshaling {
  std::string Name;
  std::string Type;
  std::string InternalType;
  std::vector<ArgumentMarshaling> Components;
  bool Indexed = false;
};

/// A Solidity type. Make one with `NewType`.
struct Type {
  /// Deeper types are refused, so that code which walks one may recurse.
  static constexpr size_t kMaxDepth = 128;

  TypeKind T = IntTy;
  uint64_t Size = 0;  ///< Bits of an integer, elements of a fixed array, or bytes of fixed bytes.
  std::string Text;   ///< The canonical text, as it stands in signatures.
  std::shared_ptr<const Type> Elem;

  std::string TupleRawName;
  std::vector<Type> TupleElems;
  std::vector<std::string> TupleRawNames;
  std::shared_ptr<const RecordType> TupleType;

  /// Whether values lie in the tail of an encoding.
  bool Dynamic = false;

  /// The bytes that a value takes in the head of an encoding, or the largest number if more.
  uint64_t HeadSize = kWordSize;

  const std::string& String() const { return Text; }

  /// Whether this is an integer of 8, 16, 32 or 64 bits. Other widths are held in a `BigInt`.
  bool IsSizedInteger() const;

  /// The name of the type that values decode to, as `Value::TypeName` gives it.
  std::string GetType() const;
};

/// Parses a type text such as "uint256[2][]". It is lax: widths are taken as written, and what
/// follows the first word is not examined.
Result<Type> NewType(std::string_view text, std::string_view internal_type = {},
                     std::span<const ArgumentMarshaling> components = {});

}  // namespace cv::abi
