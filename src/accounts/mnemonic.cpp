/*
 * Turns a mnemonic into a seed: the words are checked against the word list and their checksum,
 * then the text itself, not the decoded entropy, is stretched with PBKDF2 over HMAC-SHA512.
 */
#include "accounts/mnemonic.h"

#include <climits>

#include <openssl/evp.h>

#include "base/text.h"
#include "crypto/digests.h"
#include "generated/MnemonicWords.h"

namespace cv::accounts {
namespace {

constexpr size_t kBitsPerWord = 11;
constexpr size_t kMinWords = 12;
constexpr size_t kMaxWords = 24;
constexpr int kSeedIterations = 2048;

// The list is split once, at the first call. The binary search needs it sorted by bytes, and the
// position found is the word's 11-bit value.
std::optional<size_t> WordIndex(std::string_view word) {
  static const auto words = Split(TrimSpace(embedded::MnemonicWords()), "\n");
  const auto found = std::ranges::lower_bound(words, word);
  if (found == words.end() || *found != word) {
    return std::nullopt;
  }
  return found - words.begin();
}

/// The words' indices spell the entropy and then, a bit for every three words, its checksum.
bool IsValid(std::string_view mnemonic) {
  // Room for 24 * 11 / 8 = 33 bytes: 32 of entropy and one of checksum.
  crypto::Secret<kMaxWords * kBitsPerWord / 8> bits;
  size_t count = 0;
  for (std::string_view rest = TrimSpace(mnemonic); !rest.empty(); ++count) {
    const std::string_view word = rest.substr(0, rest.find_first_of(" \t\n\v\f\r"));
    const std::optional<size_t> index = WordIndex(word);
    // The count is tested before any bit is written, so a 25th word cannot run past the buffer.
    if (!index || count == kMaxWords) {
      return false;
    }
    for (size_t i = 0; i < kBitsPerWord; ++i) {
      // Bits are packed from the top down: the first bit of the second word has position 11, which
      // is bit 4 of byte 1.
      const size_t position = count * kBitsPerWord + i;
      bits.Span()[position / 8] |= (*index >> (kBitsPerWord - 1 - i) & 1) << (7 - position % 8);
    }
    rest = TrimSpace(rest.substr(word.size()));
  }
  if (count < kMinWords || count % 3 != 0) {
    return false;
  }

  // Twelve words give 132 bits: 16 bytes of entropy and 4 bits of checksum. The shift by 8 - 4
  // drops the low bits, which are no part of the checksum.
  const size_t checksum_bits = count / 3;
  const ByteView entropy = bits.View().first(4 * checksum_bits);
  return (crypto::Sha256(entropy)[0] ^ bits.View()[entropy.size()]) >> (8 - checksum_bits) == 0;
}

}  // namespace

Result<Seed> NewSeedFromMnemonic(std::string_view mnemonic, std::string_view passphrase) {
  if (mnemonic.empty()) {
    return ErrMnemonicRequired;
  }
  // OpenSSL takes the password's length as an int.
  if (mnemonic.size() > INT_MAX || !IsValid(mnemonic)) {
    return ErrMnemonicInvalid;
  }

  const Bytes salt = Concat(AsBytes("mnemonic"), AsBytes(passphrase));
  Seed seed;
  if (!PKCS5_PBKDF2_HMAC(mnemonic.data(), mnemonic.size(), salt.data(), salt.size(),
                         kSeedIterations, EVP_sha512(), seed.Span().size(), seed.Span().data())) {
    return Error("failed to compute the seed");
  }
  return seed;
}

}  // namespace cv::accounts
