#pragma once

#include "codec/abi/type.h"

/// What generated contract bindings rely on, and the tables that a generator of them works from.
namespace cv::abi::bind {

/// What a binding declares of its contract.
struct MetaData {
  std::map<std::string, std::string> Sigs;  ///< From selector, in hex, to signature.
  std::string_view Bin;                     ///< The creation code as "0x" and hex.
  std::string_view ABI;                     ///< The JSON description.
};

struct TemplateField {
  std::string Type;  ///< In the target language.
  std::string Name;
  abi::Type SolKind;
};

struct TemplateStruct {
  std::string Name;
  std::vector<TemplateField> Fields;
};

/// The records that a binding declares for its tuples, by raw name and canonical text.
using Structs = std::map<std::string, TemplateStruct>;

/// How a target language spells types and names.
struct Language {
  /// Fails for a tuple that `BindStructType` has not recorded.
  Result<std::string> (*BindType)(const Type& type, const Structs& structs);

  /// The same for an indexed argument of an event, where a dynamic value travels as its hash.
  Result<std::string> (*BindTopicType)(const Type& type, const Structs& structs);

  /// As `BindType`, but records the tuples that are new.
  std::string (*BindStructType)(const Type& type, Structs& structs);

  Result<std::string> (*NamedType)(std::string_view name, const Type& type);
  std::string (*MethodNormalizer)(std::string_view name);

  /// The template of a generated source file.
  std::string_view Source;
};

enum class Lang { Default };

const Language& LanguageOf(Lang lang);

}  // namespace cv::abi::bind
