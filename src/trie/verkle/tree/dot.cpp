/*
 * Renders the loaded part of a verkle tree as Graphviz text, by recursion from the root, with a
 * box for each stem node and a labelled edge for each child.
 */
#include "trie/verkle/tree/tree.h"

// How a `Tree` draws itself. A node is named "n" and its path in hex.
namespace cv::trie::verkle {
namespace {

std::string Draw(const Node& node, const std::string& name) {
  const Hash commitment = node.Commitment.Encode();
  if (const auto* leaves = std::get_if<StemNode>(&node.Body)) {
    std::string label = fmt::format("stem {}\\n{:x}", Bytes2Hex(leaves->Stem), commitment);
    for (const auto& [suffix, value] : leaves->Values) {
      label += fmt::format("\\n{:02x}: {:x}", suffix, value);
    }
    return fmt::format("  {} [shape=box, label=\"{}\"]\n", name, label);
  }

  std::string text = fmt::format("  {} [label=\"{:x}\"]\n", name, commitment);
  for (const auto& [index, child] : std::get<InnerNode>(node.Body).Children) {
    // Two hex digits for each level keep names unique: child 0a of the root is "n0a", and its
    // child ff is "n0aff".
    const std::string child_name = fmt::format("{}{:02x}", name, index);
    text += fmt::format("  {} -> {} [label=\"{:02x}\"]\n", name, child_name, index);
    // A child still in the database is drawn as a stub and not fetched.
    text += child.Loaded ? Draw(*child.Loaded, child_name)
                         : fmt::format("  {} [label=\"not loaded\"]\n", child_name);
  }
  return text;
}

}  // namespace

std::string Tree::ToDot() {
  // `Draw` prints the commitments as they stand, so they must be brought up to date first.
  root_.Refresh();
  return fmt::format("digraph verkle {{\n{}}}\n", Draw(root_, "n"));
}

}  // namespace cv::trie::verkle
