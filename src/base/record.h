#pragma once

#include <algorithm>
#include <string_view>
#include <type_traits>

#include "base/forms.h"

/// Describes a record once, for RLP, JSON, TOML, ABI copying and script getters alike. It stands
/// after the type, in the same namespace, and lists the fields in the order they are written:
///
///     CV_RECORD(Log,
///               CV_FIELD(Address, "address").Required(),
///               CV_FIELD(Index, "logIndex").As<HexForm>().NoRLP(),
///               CV_CAMEL_FIELD(BlockNumber));
#define CV_RECORD(Type, ...)                                                               \
  [[maybe_unused]] constexpr void DescribeRecord(std::type_identity<Type>, auto&& visit) { \
    using Self [[maybe_unused]] = Type;                                                    \
    visit(__VA_ARGS__);                                                                    \
  }                                                                                        \
  static_assert(std::is_class_v<Type>)

/// A member and, if it differs from the member's name, its key in JSON and TOML.
#define CV_FIELD(Member, ...) ::cv::MakeField<&Self::Member>(#Member __VA_OPT__(, ) __VA_ARGS__)

/// A member whose key in JSON and TOML is its name with a lower-case first letter. The cast keeps
/// the type of the field plain to the compiler, which takes a name as a template argument for a
/// dependent one.
#define CV_CAMEL_FIELD(Member)             \
  static_cast<::cv::Field<&Self::Member>>( \
      ::cv::MakeField<&Self::Member>(#Member, ::cv::internal::kLowerFirst<#Member>.View()))

/// A described base class, whose fields count as the record's own at this place in the list.
/// `.Without<&Base::Member, ...>()` leaves some of them out.
#define CV_GROUP(Base) ::cv::Group<Base>()

namespace cv {

/// What a field's description can say of it; see the functions of the same names in `Field`.
enum Mark : unsigned {
  kRequired = 1 << 0,
  kSkipNull = 1 << 1,
  kOmitEmpty = 1 << 2,
  kNullIfEmpty = 1 << 3,
  kNoJSON = 1 << 4,
  kNoRLP = 1 << 5,
  kRLPOptional = 1 << 6,
  kRLPTail = 1 << 7,
  kRLPNil = 1 << 8,
  kRLPNilString = 1 << 9,
  kRLPNilList = 1 << 10,
  kNoGetter = 1 << 11,
};

/// What a field is called in each place.
struct FieldNames {
  std::string_view Name;
  std::string_view JSONKey;
  std::string_view TOMLKey;
  std::string_view ABIName;  ///< Empty unless it overrides the name that ABI copying derives.
  std::string_view Getter;   ///< Empty unless it overrides the name that scripts call.
};

/// One row of a record's description. Marks are part of the type, so that a codec compiles nothing
/// for a field it skips and refuses a misplaced mark at compile time.
template <auto Member, unsigned Marks = 0, class TextForm = DefaultForm>
struct Field : FieldNames {
  template <class Owner, class T>
  static T MemberType(T Owner::*);

  using Type = decltype(MemberType(Member));
  using Form = TextForm;

  static constexpr auto kMember = Member;

  static constexpr unsigned kMarks = Marks;
  static constexpr bool Has(unsigned marks) { return (Marks & marks) != 0; }
  static constexpr auto& Of(auto& record) { return record.*Member; }

  template <unsigned More>
  constexpr Field<Member, Marks | More, Form> With() const {
    return {*this};
  }

  /// How JSON and TOML spell the value, or the values inside an optional, a list or a map.
  template <class NewForm>
  constexpr Field<Member, Marks, NewForm> As() const {
    return {*this};
  }

  /// A missing or null key fails with "missing required field '<key>' for <record>".
  constexpr auto Required() const { return With<kRequired>(); }
  /// Null reads like a missing key, even for a type that refuses null.
  constexpr auto SkipNull() const { return With<kSkipNull>(); }
  /// The key is not written when the value is absent, empty or zero.
  constexpr auto OmitEmpty() const { return With<kOmitEmpty>(); }
  /// An empty value is written as null, and null reads as empty.
  constexpr auto NullIfEmpty() const { return With<kNullIfEmpty>(); }
  /// Not part of the JSON or TOML form.
  constexpr auto NoJSON() const { return With<kNoJSON>(); }

  constexpr auto NoRLP() const { return With<kNoRLP>(); }
  /// May be missing from the end of the list, and is left out there when zero.
  constexpr auto RLPOptional() const { return With<kRLPOptional>(); }
  /// The elements of this last field continue the record's own list.
  constexpr auto RLPTail() const { return With<kRLPTail>(); }
  /// An empty item reads as absent: the kind that suits the type, a string, or a list.
  constexpr auto RLPNil() const { return With<kRLPNil>(); }
  constexpr auto RLPNilString() const { return With<kRLPNilString>(); }
  constexpr auto RLPNilList() const { return With<kRLPNilList>(); }

  /// Hidden from scripts.
  constexpr auto NoGetter() const { return With<kNoGetter>(); }

  constexpr Field WithTOMLKey(std::string_view key) const { return Named(&Field::TOMLKey, key); }
  constexpr Field WithABIName(std::string_view name) const { return Named(&Field::ABIName, name); }
  constexpr Field WithGetter(std::string_view name) const { return Named(&Field::Getter, name); }

 private:
  constexpr Field Named(std::string_view FieldNames::* which, std::string_view name) const {
    Field renamed = *this;
    renamed.*which = name;
    return renamed;
  }
};

namespace internal {

/// A name as a template argument.
template <size_t N>
struct Name {
  constexpr Name(const char (&text)[N]) { std::copy_n(text, N, Chars); }  // NOLINT: implicit
  constexpr std::string_view View() const { return {Chars, N - 1}; }
  char Chars[N] = {};
};

template <Name Of>
inline constexpr Name kLowerFirst = [] {
  Name lowered = Of;
  if (lowered.Chars[0] >= 'A' && lowered.Chars[0] <= 'Z') {
    lowered.Chars[0] = static_cast<char>(lowered.Chars[0] - 'A' + 'a');
  }
  return lowered;
}();

}  // namespace internal

template <auto Member>
constexpr Field<Member> MakeField(std::string_view name, std::string_view key = {}) {
  const std::string_view document_key = key.empty() ? name : key;
  return {{.Name = name, .JSONKey = document_key, .TOMLKey = document_key}};
}

template <class Base, unsigned Marks = 0, auto... Left>
struct Group {
  using Record = Base;
  static constexpr unsigned kMarks = Marks;

  constexpr Group<Base, Marks | kNoGetter, Left...> NoGetter() const { return {}; }

  /// The same without the fields of these members of `Base`.
  template <auto... Members>
  constexpr Group<Base, Marks, Left..., Members...> Without() const {
    return {};
  }
};

template <class T>
concept Described = requires { DescribeRecord(std::type_identity<T>(), [](const auto&...) {}); };

/// Whether `Member` is one of `Members`, which may point into other types.
template <auto Member, auto... Members>
constexpr bool kIsOneOf = ([] {
  if constexpr (std::is_same_v<decltype(Member), decltype(Members)>) {
    return Member == Members;
  } else {
    return false;
  }
}() || ...);

template <Described T, unsigned InheritedMarks = 0, auto... Left>
constexpr void ForEachField(auto&& visit);

namespace internal {

template <unsigned InheritedMarks, class Base, unsigned Marks, auto... Left>
constexpr void VisitGroup(const Group<Base, Marks, Left...>&, auto&& visit) {
  ForEachField<Base, InheritedMarks | Marks, Left...>(visit);
}

}  // namespace internal

/// Calls `visit` with each `Field` of a record in order, those of its groups included, but for
/// the members in `Left`.
template <Described T, unsigned InheritedMarks, auto... Left>
constexpr void ForEachField(auto&& visit) {
  const auto visit_row = [&]<class Row>(const Row& row) {
    if constexpr (!std::is_base_of_v<FieldNames, Row>) {
      internal::VisitGroup<InheritedMarks>(row, visit);
    } else if constexpr (!kIsOneOf<Row::kMember, Left...>) {
      visit(row.template With<InheritedMarks>());
    }
  };
  DescribeRecord(std::type_identity<T>(), [&](const auto&... rows) { (visit_row(rows), ...); });
}

/// The number of fields that have none of the marks in `without`.
template <Described T>
constexpr size_t CountFields(unsigned without = 0) {
  size_t count = 0;
  ForEachField<T>([&](const auto& field) { count += field.Has(without) ? 0 : 1; });
  return count;
}

}  // namespace cv
