#pragma once

#include "base/hash.h"
#include "genesis/registry/file_tree.h"

// The registry's store of contract code: "extra/bytecodes/<code hash>.bin.gz".
namespace cv::registry {

inline constexpr cv::Hash kCreate2DeployerCodeHash =
    HexToHash("0xb0550b5b431e30d38000efb7107aaa0ade03d48a7198a140edda9d27134468b2");

/// The file's name is trusted: the code is not hashed again.
Result<Bytes> LoadContractBytecode(const FileTree& tree, const cv::Hash& code_hash);

/// The code of the Create2Deployer predeploy; empty if the store lacks it.
Result<Bytes> LoadCreate2DeployerCode(const FileTree& tree);

}  // namespace cv::registry
