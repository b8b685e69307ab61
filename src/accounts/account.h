#pragma once

#include <string>
#include <string_view>

#include "base/address.h"
#include "base/hash.h"
#include "base/record.h"

namespace cv::accounts {

inline constexpr FixedError ErrUnknownAccount{"unknown account"};
inline constexpr FixedError ErrNotSupported{"not supported"};

/// The detail of an error that asks the caller for a password or the like.
struct AuthNeededError {
  std::string Needed;

  std::string String() const { return "authentication needed: " + Needed; }
};

/// Where a key lives. Unlike a web address, it is never escaped or normalised.
struct URL {
  std::string Scheme;  ///< The kind of back end; may be empty.
  std::string Path;    ///< What that back end needs to find the key.

  /// Needs a scheme and exactly one "://".
  static Result<URL> UnmarshalText(std::string_view text);
  std::string MarshalText() const { return String(); }
  std::string String() const;

  /// Cut short for log lines.
  std::string TerminalString() const;

  auto operator<=>(const URL&) const = default;
};

struct Account {
  cv::Address Address;
  accounts::URL URL;

  bool operator==(const Account&) const = default;
};
CV_RECORD(Account, CV_CAMEL_FIELD(Address), CV_FIELD(URL, "url"));

/// What a wallet signs for a human-readable text, and its hash. The prefix of the message keeps
/// such a signature from passing for a transaction's.
std::pair<Hash, std::string> TextAndHash(ByteView text);

inline Hash TextHash(ByteView text) { return TextAndHash(text).first; }

}  // namespace cv::accounts
