#pragma once

#include "script/binder/operation.h"

namespace cv::script {

/// A data member that scripts may read.
struct MemberDescription {
  std::string_view Name;
  std::string_view Getter;  ///< Empty unless it overrides the name that scripts call.
  std::string (*Type)() = nullptr;
  bool IsAddress = false;
  Result<Bytes> (*Encode)(const void* member) = nullptr;
  void* (*Locate)(void* record) = nullptr;
};

struct GroupDescription;

/// All that the binder needs to know of a record, free of its C++ type.
struct RecordDescription {
  std::string Name;
  std::vector<AnyOperation> Operations;
  std::vector<std::variant<MemberDescription, GroupDescription>> Members;
};

/// A base class whose operations and members count as the record's own.
struct GroupDescription {
  RecordDescription Record;
};

namespace internal {

template <class T>
Result<Bytes> EncodeMember(const void* member) {
  const T& value = *static_cast<const T*>(member);
  if constexpr (requires { value.ToABI(); }) {
    return CopyBytes(value.ToABI());
  } else if constexpr (std::same_as<T, std::optional<Bytes>>) {
    // Unlike a missing number, missing bytes have an obvious reading.
    return EncodeValues(value.value_or(Bytes()));
  } else {
    return EncodeValues(value);
  }
}

template <class Root, class F>
void* LocateMember(void* record) {
  return &F::Of(*static_cast<Root*>(record));
}

/// Whether `T` lists operations itself, and doesn't just inherit the list of a base class.
template <class T>
concept HasOperations = requires {
  { T::Operations() } -> std::same_as<std::vector<Operation<T>>>;
};

}  // namespace internal

/// Describes `T` by its `Operations()` and its `CV_RECORD`, either of which it may lack. A member
/// whose type has a `ToABI()` is read as the bytes which that gives. The result works on records of
/// type `Root`, which is `T` or derives from it.
template <class Root, class T = Root>
RecordDescription Describe() {
  RecordDescription record{.Name = TypeName<T>()};
  if constexpr (internal::HasOperations<T>) {
    for (AnyOperation& operation : T::Operations()) {
      if constexpr (!std::same_as<Root, T>) {
        operation.Handler = [handler = operation.Handler](void* root, ByteView data) {
          return handler(static_cast<T*>(static_cast<Root*>(root)), data);
        };
      }
      record.Operations.push_back(std::move(operation));
    }
  }

  if constexpr (Described<T>) {
    const auto add = [&]<class Row>(const Row& row) {
      if constexpr ((Row::kMarks & kNoGetter) != 0) {
        return;
      } else if constexpr (std::derived_from<Row, FieldNames>) {
        using Type = typename Row::Type;
        record.Members.emplace_back(
            MemberDescription{row.Name, row.Getter, TypeName<Type>, std::same_as<Type, Address>,
                              internal::EncodeMember<Type>, internal::LocateMember<Root, Row>});
      } else {
        record.Members.emplace_back(GroupDescription{Describe<Root, typename Row::Record>()});
      }
    };
    DescribeRecord(std::type_identity<T>(), [&](const auto&... rows) { (add(rows), ...); });
  }
  return record;
}

}  // namespace cv::script
