/*
 * Creates the shared libsecp256k1 context and parses public keys with it. Both of the library's
 * callbacks lead to Panic, so a broken precondition never comes back as an ordinary failure.
 */
#include "crypto/secp256k1/library.h"

namespace cv::secp256k1 {
namespace {

void PanicIllegal(const char* message, void* /*unused*/) {
  Panic(fmt::format("illegal argument: {}", message));
}

void PanicError(const char* message, void* /*unused*/) {
  Panic(fmt::format("internal error: {}", message));
}

const secp256k1_context* CreateContext() {
  secp256k1_context* context = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
  secp256k1_context_set_illegal_callback(context, PanicIllegal, nullptr);
  secp256k1_context_set_error_callback(context, PanicError, nullptr);
  return context;
}

}  // namespace

const secp256k1_context* SharedContext() {
  static const secp256k1_context* const context = CreateContext();
  return context;
}

std::optional<secp256k1_pubkey> ParsePubkey(ByteView data) {
  secp256k1_pubkey key;
  // An empty view may hold a null pointer, which the library would report as an illegal argument
  // and so panic.
  if (data.empty() || !secp256k1_ec_pubkey_parse(SharedContext(), &key, data.data(), data.size())) {
    return std::nullopt;
  }
  return key;
}

}  // namespace cv::secp256k1
