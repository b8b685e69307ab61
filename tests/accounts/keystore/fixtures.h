#pragma once

#include "accounts/keystore/kdf.h"
#include "accounts/keystore/key.h"

namespace cv::keystore {

inline constexpr ScryptCost kCheap = {.N = 2, .P = 1};

/// The key whose 32 bytes are all `byte`.
inline Key KeyOf(uint8_t byte) { return NewKeyFromECDSA(Must(crypto::ToECDSA(Bytes(32, byte)))); }

/// Made with OpenSSL's command line, under the password "secret".
inline const std::string kPreSaleAddress = "6c4450ea7da15aa2ee19895545bd1adbbaca945a";
inline const std::string kPreSaleSeed =
    "000102030405060708090a0b0c0d0e0f12054525f0d3914e56cee911896b51f5";

inline std::string PreSaleWallet(const std::string& seed = kPreSaleSeed,
                                 const std::string& address = kPreSaleAddress) {
  return R"({"encseed":")" + seed + R"(","ethaddr":")" + address + R"(","email":"a@b.c"})";
}

}  // namespace cv::keystore
