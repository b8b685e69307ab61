/*
 * Runs the chain deployment script and answers its request for starting anchor roots with fixed
 * ABI bytes.
 */
#include "deployer/scripts/deploy_cvchain.h"

#include "deployer/scripts/run_script.h"

namespace cv::deployer::scripts {

Bytes PermissionedGameStartingAnchorRoots() {
  // The list starts 0x20 bytes in, just past this word. Its length and one element of three words
  // follow: 5 * 32 = 160 bytes in all.
  const Hash list_offset = BigToHash(0x20);
  const Hash length = BigToHash(1);
  const Hash game_type = BigToHash(1);
  const Bytes root = RightPadBytes(FromHex("0xdead"), HashLength);
  const Hash block_number;
  return Concat(list_offset, length, game_type, root, block_number);
}

std::vector<script::Operation<DeployCVChainInput>> DeployCVChainInput::Operations() {
  return {{"StartingAnchorRoots",
           [](DeployCVChainInput&) { return PermissionedGameStartingAnchorRoots(); }}};
}

Result<DeployCVChainOutput> DeployCVChain(script::Host& host, DeployCVChainInput input) {
  return RunScript<DeployCVChainOutput>(host, input, kDeployCVChainScript);
}

}  // namespace cv::deployer::scripts
