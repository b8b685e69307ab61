// The registry that is built into the program, from data/registry.

#include <iostream>

#include "chain/networks.h"
#include "generated/RegistryFiles.h"
#include "genesis/registry/bytecodes.h"
#include "genesis/registry/registry.h"

namespace cv::registry {
namespace {

Result<Registry> LoadBuiltin() {
  // Standard output carries the documents that the commands print, so a notice stays off it.
  const auto print = [](std::string_view line) { std::cerr << line << '\n' << std::flush; };

  Registry registry = CV_TRY(Registry::Load(BuiltinTree(), SystemEnvironment, print));
  registry.AddNetworkNames(chain::NetworkNames());

  // Nothing needs this code yet, but a build whose store is damaged must not go unnoticed.
  CV_TRY(LoadCreate2DeployerCode(BuiltinTree()));
  return registry;
}

}  // namespace

const FileTree& BuiltinTree() {
  static const FileTree tree(embedded::RegistryFiles());
  return tree;
}

const Registry& Builtin() {
  static const Registry registry = Must(LoadBuiltin());
  return registry;
}

}  // namespace cv::registry
