#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Fixed facts of the peer-to-peer protocols.
namespace cv::p2p {

/// The texts of a peer's protocol errors, by their code.
inline constexpr std::string_view kErrorToString[] = {"invalid message code", "invalid message"};

/// Discovery version 4: room for the hash and the signature that begin a packet.
inline constexpr std::array<uint8_t, 32 + 65> kHeadSpace = {};

// Discovery version 5.

/// Protocol id, version, flag, nonce, and the size of the authentication data.
inline constexpr size_t kSizeofStaticHeader = 6 + 2 + 1 + 12 + 2;

/// Identity nonce and record sequence number.
inline constexpr size_t kSizeofWhoareyouAuthData = 16 + 8;

/// Source node id, and the sizes of the signature and the public key.
inline constexpr size_t kSizeofHandshakeAuthData = 32 + 1 + 1;

/// Source node id.
inline constexpr size_t kSizeofMessageAuthData = 32;

/// Masking IV and static header.
inline constexpr size_t kSizeofStaticPacketData = 16 + kSizeofStaticHeader;

}  // namespace cv::p2p
