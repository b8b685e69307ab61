/*
 * Turns ABI names into record field names and pairs the two. ToCamelCase gives the field name that
 * an ABI name matches by default, and ResolveNameConflict and IsValidFieldName help to form
 * unique, usable names. MapArgNamesToStructFields settles the fields with a stated ABI name first,
 * then matches the remaining names by camel case, and fails wherever a pairing would be ambiguous.
 */
#include "codec/abi/names.h"

#include <algorithm>

#include <utf8proc.h>

#include "base/text.h"

namespace cv::abi {
namespace {

using FieldMap = std::map<std::string, size_t>;

/// Pairs the fields that state their ABI name.
Result<FieldMap> MapAnnotatedFields(std::span<const std::string> names, const RecordType& record) {
  FieldMap paired;
  for (size_t position = 0; position < record.Fields.size(); ++position) {
    const RecordField& field = record.Fields[position];
    if (field.ABIName.empty()) {
      continue;
    }

    const auto matches = std::ranges::count(names, field.ABIName);
    if (matches == 0) {
      return Errorf("struct: abi tag '{}' defined but not found in abi", field.ABIName);
    }
    // Fails both when the ABI repeats the name and when two fields state the same one.
    if (matches > 1 || !paired.emplace(field.ABIName, position).second) {
      return Errorf("struct: abi tag in '{}' already mapped", field.Name);
    }
  }
  return paired;
}

}  // namespace

std::string ToCamelCase(std::string_view name) {
  std::string camel;
  for (const std::string_view part : Split(name, "_")) {
    // Empty parts come from leading, trailing or doubled underscores: "_my__value" gives
    // "MyValue", and "_" gives an empty string that callers must handle.
    if (!part.empty()) {
      camel.append(ToUpper(part.substr(0, 1))).append(part.substr(1));
    }
  }
  return camel;
}

std::string ResolveNameConflict(std::string_view raw_name,
                                const std::function<bool(const std::string&)>& used) {
  std::string name(raw_name);
  // The suffix goes on the raw name each time, so the names tried are "transfer", "transfer0",
  // "transfer1". The caller has to record the result as used.
  for (size_t suffix = 0; used(name); ++suffix) {
    name = fmt::format("{}{}", raw_name, suffix);
  }
  return name;
}

bool IsValidFieldName(std::string_view name) {
  for (size_t at = 0; at < name.size();) {
    const Rune rune = DecodeRune(name.substr(at));
    const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(rune.Value));
    const bool is_letter =
        rune.Value == '_' || (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO);
    // A decimal digit is accepted anywhere but at the start: "a1" and "_1" pass, "1a" fails.
    if (!is_letter && (at == 0 || category != UTF8PROC_CATEGORY_ND)) {
      return false;
    }
    at += rune.Size;
  }
  return !name.empty();
}

Result<FieldMap> MapArgNamesToStructFields(std::span<const std::string> names,
                                           const RecordType& record) {
  const FieldMap annotated = CV_TRY(MapAnnotatedFields(names, record));
  std::map<std::string, std::string> claimed;  ///< From field name to the ABI name that took it.
  for (const auto& [name, position] : annotated) {
    claimed.emplace(record.Fields[position].Name, name);
  }

  FieldMap paired = annotated;
  for (const std::string& name : names) {
    const std::string candidate = ToCamelCase(name);
    if (candidate.empty()) {
      return Errorf("abi: purely underscored output cannot unpack to struct");
    }
    const auto field = std::ranges::find(record.Fields, candidate, &RecordField::Name);
    const bool exists = field != record.Fields.end();

    if (annotated.contains(name)) {
      // The name is already paired through an annotation, so an unclaimed field that matches it by
      // camel case would be a second target.
      if (exists && !claimed.contains(candidate)) {
        return Errorf("abi: multiple variables maps to the same abi field '{}'", name);
      }
    } else if (const auto [claim, taken] = claimed.try_emplace(candidate, name);
               !taken && claim->second != name) {
      return Errorf("abi: multiple outputs mapping to the same struct field '{}'", candidate);
    } else if (exists) {
      paired.emplace(name, field - record.Fields.begin());
    }
  }
  return paired;
}

}  // namespace cv::abi
