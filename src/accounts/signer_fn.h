#pragma once

#include <functional>

#include "base/address.h"
#include "chain/transaction.h"

namespace cv::accounts {

inline constexpr FixedError ErrNotAuthorized{"not authorized to sign this account"};

/// The hook by which contract bindings have a transaction signed for the account `from`.
using SignerFn =
    std::function<Result<chain::Transaction>(const Address& from, const chain::Transaction& tx)>;

}  // namespace cv::accounts
