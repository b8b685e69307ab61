/*
 * Translates between a chain's input and the call data of the manager's `deploy`, led by the names
 * and types that the given ABI declares, not by a fixed layout. Packing and unpacking walk the
 * ABI's tuples recursively and match each leaf to a field of the flat input by the same name rule,
 * so the two directions must change together. The interface check runs the packing itself on an
 * empty input, so that it refuses what a real call would.
 */
#include "deployer/cvcm/manager_call.h"

#include <limits>

#include "deployer/cvcm/deployed_event.h"

namespace cv::deployer::cvcm {
namespace {

using scripts::DeployCVChainInput;

/// Whether `field` is the one that the manager's component `name` stands for.
bool Names(const FieldNames& field, std::string_view name) {
  // A field with an ABI name answers to exactly that; another one answers to the camel-cased
  // component, as `SaltMixer` does to `saltMixer`.
  return field.ABIName.empty() ? field.Name == abi::ToCamelCase(name) : field.ABIName == name;
}

/// The value that the manager's component `name`, of `type`, takes from `input`.
Result<abi::Value> ComponentOf(const DeployCVChainInput& input, const abi::Type& type,
                               std::string_view name) {
  // A tuple's own name is not looked up: its parts are sought in the same flat input at whatever
  // depth they lie.
  if (type.T == abi::TupleTy) {
    auto components = std::make_shared<abi::RecordType>(abi::RecordType{.Name = std::string(name)});
    abi::Values values;
    for (size_t i = 0; i < type.TupleElems.size(); ++i) {
      const std::string& part = type.TupleRawNames.at(i);
      components->Fields.push_back({.Name = abi::ToCamelCase(part)});
      values.push_back(CV_TRY(ComponentOf(input, type.TupleElems[i], part)));
    }
    return abi::Value(abi::Record{.Type = std::move(components), .Fields = std::move(values)});
  }

  std::optional<abi::Value> value;
  ForEachField<DeployCVChainInput>([&](const auto& field) {
    if (Names(field, name)) {
      value = abi::ToValue(field.Of(input));
    }
  });
  if (!value) {
    return Errorf("the chain's input has no {}", name);
  }
  // An unsigned field may be narrower than its component: a `uint64_t` of 5 for a `uint256`
  // becomes a `BigInt` of 5, the form the packing takes for widths without a native integer.
  if (const auto* number = value->Get<abi::SizedInteger>();
      number != nullptr && !number->Signed && type.T == abi::UintTy && !type.IsSizedInteger()) {
    return abi::Value(BigInt(number->Bits));
  }
  return *std::move(value);
}

/// Sets `out` to `value`, which may be wider than `out` as long as it fits.
template <class T>
Status SetNarrowed(T& out, const abi::Value& value, std::string_view name) {
  if constexpr (std::unsigned_integral<T> && !std::same_as<T, bool>) {
    // The reverse of the widening in `ComponentOf`. 4294967296 for a `uint32_t` is refused, as it
    // is one above the maximum, where the cast alone would make it 0.
    if (const auto* wide = value.Get<BigInt>()) {
      if (!wide->IsUint64() || wide->Uint64() > std::numeric_limits<T>::max()) {
        return Errorf("{} {} does not fit in {} bits", name, *wide, 8 * sizeof(T));
      }
      out = static_cast<T>(wide->Uint64());
      return {};
    }
  }
  return abi::Set(out, value);
}

/// Sets the field of `input` that the manager's component `name`, of `type`, stands for.
Status SetComponent(DeployCVChainInput& input, const abi::Type& type, std::string_view name,
                    const abi::Value& value) {
  if (type.T == abi::TupleTy) {
    const auto* record = value.Get<abi::Record>();
    // The count must agree before the loop indexes the record's fields by the type's positions.
    if (record == nullptr || record->Fields.size() != type.TupleElems.size()) {
      return Errorf("{} is not a tuple of {} components", name, type.TupleElems.size());
    }
    for (size_t i = 0; i < type.TupleElems.size(); ++i) {
      CV_TRY(SetComponent(input, type.TupleElems[i], type.TupleRawNames.at(i), record->Fields[i]));
    }
    return {};
  }

  // Stays the result unless a field matches, so an unknown component fails instead of being
  // dropped.
  Status set = Errorf("the chain's input has no {}", name);
  ForEachField<DeployCVChainInput>([&](const auto& field) {
    if (Names(field, name)) {
      set = SetNarrowed(field.Of(input), value, name);
    }
  });
  return set;
}

}  // namespace

Result<Bytes> PackDeployCall(const abi::ABI& manager, const DeployCVChainInput& input) {
  abi::Values arguments;
  if (const auto method = manager.Methods.find("deploy"); method != manager.Methods.end()) {
    for (const abi::Argument& argument : method->second.Inputs) {
      arguments.push_back(CV_TRY(ComponentOf(input, argument.Type, argument.Name)));
    }
  }
  // Without the method, the interface's own refusal names it.
  return manager.PackValues("deploy", arguments);
}

Result<std::optional<DeployCVChainInput>> DeployInputOf(const abi::ABI& manager, ByteView call) {
  const Result<const abi::Method*> method = manager.MethodById(call);
  // A call of something else is an empty result, while a `deploy` that doesn't unpack is an error.
  if (!method || (*method)->Name != "deploy") {
    return std::nullopt;
  }
  const abi::Arguments& inputs = (*method)->Inputs;
  const abi::Values values = CV_TRY(inputs.Unpack(call.subspan(abi::kSelectorSize)),
                                    "failed to unpack the call of the contracts manager's deploy");
  if (values.empty()) {
    return Errorf("the contracts manager's deploy takes no input");
  }
  // Fields that the ABI has no component for keep their defaults.
  DeployCVChainInput input;
  for (size_t i = 0; i < inputs.size(); ++i) {
    CV_TRY(SetComponent(input, inputs[i].Type, inputs[i].Name, values.at(i)),
           "failed to unpack the call of the contracts manager's deploy");
  }
  return input;
}

Status CheckManagerInterface(const abi::ABI& manager) {
  CV_TRY(PackDeployCall(manager, {}), "the contracts manager's deploy takes another input");
  CV_TRY(CheckDeployedEvent(manager));
  // `at` finds the event because `CheckDeployedEvent` has passed.
  const auto& inputs = manager.Events.at("Deployed").Inputs;
  if (std::ranges::none_of(inputs, [](const abi::Argument& input) {
        return !input.Indexed && input.Name == "deployOutput";
      })) {
    return Errorf("the contracts manager's Deployed event gives no deployOutput");
  }
  return {};
}

bool DeploysWithTheSalt(const abi::ABI& manager, ByteView call, const DeployCVChainInput& input) {
  const Result<std::optional<DeployCVChainInput>> deploys = DeployInputOf(manager, call);
  // Calls that differ in other fields still match; one that can't be unpacked doesn't.
  return deploys && *deploys && (*deploys)->L2ChainId == input.L2ChainId &&
         (*deploys)->SaltMixer == input.SaltMixer;
}

}  // namespace cv::deployer::cvcm
