/*
 * Spells contract types for a target language and supplies the source template, both reached
 * through LanguageOf. The spelling functions peel off list brackets recursively until they meet an
 * elementary type or a tuple. Tuples resolve through a Structs map owned by the caller.
 * BindStructType fills that map and the others only read it, so it has to see a tuple before
 * BindType or BindTopicType does.
 */
#include "codec/abi/bind.h"

namespace cv::abi::bind {
namespace {

constexpr std::string_view kSource = R"(// Generated from contract descriptions. Edits will be lost.
package {{.Package}}
{{range .Structs}}
record {{.Name}} { {{range .Fields}}{{.Name}} {{.Type}}; {{end}}}
{{end}}
{{range .Contracts}}
contract {{capitalise .Name}} {
  metadata {{decapitalise .Name}}MetaData { ABI {{.ABI}}; Sigs {{.Sigs}}; Bin {{.Bin}} }
  deploy({{range .Constructor.Inputs}}{{.Name}} {{bindtype .Type}}; {{end}}) links {{.Libraries}}
  {{range .Calls}}call {{.Name}}({{range .Inputs}}{{.Name}} {{bindtype .Type}}; {{end}})
  {{end}}
  {{range .Transacts}}transact {{.Name}}({{range .Inputs}}{{.Name}} {{bindtype .Type}}; {{end}})
  {{end}}
  {{range .Events}}event {{.Name}}({{range .Inputs}}{{capitalise .Name}}
    {{if .Indexed}}{{bindtopictype .Type}}{{else}}{{bindtype .Type}}{{end}}; {{end}})
  {{end}}
}
{{end}})";

std::string BasicType(const Type& type) {
  switch (type.T) {
    case AddressTy:
      return "common.Address";
    case IntTy:
    case UintTy:
      // Only widths of 8, 16, 32 and 64 keep their own spelling: uint64 stays "uint64", while
      // uint24 and uint256 become "*BigInt".
      return type.IsSizedInteger() ? type.GetType() : "*BigInt";
    case FixedBytesTy:
    case FunctionTy:
      return fmt::format("[{}]byte", type.Size);
    case BytesTy:
      return "[]byte";
    default:
      return type.Text;
  }
}

std::string Brackets(const Type& list) {
  return list.T == ArrayTy ? fmt::format("[{}]", list.Size) : "[]";
}

// The canonical text keeps tuples without a raw name apart by their component types.
std::string KeyOf(const Type& tuple) { return tuple.TupleRawName + tuple.Text; }

Result<std::string> BindType(const Type& type, const Structs& structs) {
  if (type.Elem) {
    // The outermost dimension comes first here but last in the ABI's text: uint8[2][] gives
    // "[][2]uint8".
    return Brackets(type) + CV_TRY(BindType(*type.Elem, structs));
  }
  if (type.T != TupleTy) {
    return BasicType(type);
  }
  const auto known = structs.find(KeyOf(type));
  if (known == structs.end()) {
    return Errorf("no record is declared for tuple {}", KeyOf(type));
  }
  return known->second.Name;
}

Result<std::string> BindTopicType(const Type& type, const Structs& structs) {
  const std::string bound = CV_TRY(BindType(type, structs));
  return bound == "string" || bound == "[]byte" ? "common.Hash" : bound;
}

std::string BindStructType(const Type& type, Structs& structs) {
  if (type.Elem) {
    return Brackets(type) + BindStructType(*type.Elem, structs);
  }
  if (type.T != TupleTy) {
    return BasicType(type);
  }
  if (const auto known = structs.find(KeyOf(type)); known != structs.end()) {
    return known->second.Name;
  }

  TemplateStruct record;
  // Components are bound before the record is named, so a new nested tuple enters the map ahead of
  // its parent. With an empty map and no raw names, the inner one becomes Struct0 and the outer
  // one Struct1.
  for (size_t i = 0; const Type& component : type.TupleElems) {
    record.Fields.push_back(
        {BindStructType(component, structs), type.TupleType->Fields[i++].Name, component});
  }
  record.Name = type.TupleRawName.empty() ? fmt::format("Struct{}", structs.size())
                                          : ToCamelCase(type.TupleRawName);
  return structs.emplace(KeyOf(type), std::move(record)).first->second.Name;
}

Result<std::string> NamedType(std::string_view, const Type&) {
  return Errorf("this shouldn't be needed");
}

// Indexed by the value of Lang, so the entries must follow the order of its enumerators.
constexpr Language kLanguages[] = {
    {BindType, BindTopicType, BindStructType, NamedType, ToCamelCase, kSource},
};

}  // namespace

const Language& LanguageOf(Lang lang) { return kLanguages[static_cast<size_t>(lang)]; }

}  // namespace cv::abi::bind
