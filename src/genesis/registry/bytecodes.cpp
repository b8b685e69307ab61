#include "genesis/registry/bytecodes.h"

#include "base/gzip.h"

namespace cv::registry {

Result<Bytes> LoadContractBytecode(const FileTree& tree, const cv::Hash& code_hash) {
  const std::string path = fmt::format("extra/bytecodes/{}.bin.gz", code_hash);
  const std::string_view packed =
      CV_TRY(tree.ReadFile(path), "failed to open bytecode {}", code_hash);
  const std::string code = CV_TRY(gzip::Decompress(AsBytes(packed)));
  return CopyBytes(AsBytes(code));
}

Result<Bytes> LoadCreate2DeployerCode(const FileTree& tree) {
  const Result<Bytes> code = LoadContractBytecode(tree, kCreate2DeployerCodeHash);
  return !code && IsNotExist(code.error()) ? Bytes() : code;
}

}  // namespace cv::registry
