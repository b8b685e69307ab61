#pragma once

#include "accounts/wallet.h"

namespace cv::keystore {

class KeyStore;

/// One account of `store` as a wallet. It holds no key: the store makes every signature.
std::shared_ptr<accounts::Wallet> NewWallet(accounts::Account account, KeyStore& store);

}  // namespace cv::keystore
