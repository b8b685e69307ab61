/*
 * Plays a server by hand over blocking sockets. A listener accepts a connection and hands it, with
 * its TLS context if there is one, to a wire, which does the TLS handshake before anything else is
 * read. The HTTP and WebSocket methods rest on one read and one write that choose between TLS and
 * the bare socket. A failure there gives short data rather than an error, and a timeout is kept in
 * a flag.
 */
#include "support/peer.h"

#include <csignal>

#include <arpa/inet.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "base/base64.h"
#include "base/big_int.h"
#include "base/text.h"

namespace cv::test {
namespace {

template <class T>
auto Own(T* object, void (*release)(T*)) {
  return std::unique_ptr<T, void (*)(T*)>(object, release);
}

// Self-signed, with one name as subject and issuer, so the written file can serve a client as its
// root certificate. The key isn't written; it stays with the context.
void UseNewCertificate(SSL_CTX* tls, const Path& file) {
  const auto key = Own(EVP_EC_gen("P-256"), EVP_PKEY_free);
  const auto certificate = Own(X509_new(), X509_free);
  const auto address =
      Own(X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1"),
          X509_EXTENSION_free);

  X509* x509 = certificate.get();
  X509_NAME* name = X509_get_subject_name(x509);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, AsBytes("test").data(), 4, -1, 0);
  X509_set_issuer_name(x509, name);
  X509_set_version(x509, X509_VERSION_3);
  X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
  X509_set_pubkey(x509, key.get());
  X509_add_ext(x509, address.get(), -1);
  X509_sign(x509, key.get(), EVP_sha256());

  PEM_write_bio_X509(Own(BIO_new_file(file.c_str(), "w"), BIO_free_all).get(), x509);
  SSL_CTX_use_certificate(tls, x509);
  SSL_CTX_use_PrivateKey(tls, key.get());
}

File Listen(const auto& address, int family) {
  std::signal(SIGPIPE, SIG_IGN);  // For OpenSSL's writes to a client that has hung up.

  File socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0), "listener");
  if (bind(socket.Descriptor(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
          0 ||
      listen(socket.Descriptor(), SOMAXCONN) != 0) {
    Panic(SystemError("listen", errno).String());
  }
  return socket;
}

// The key must match in case. For "Content-Length: 12" the value starts 14 + 2 characters past the
// match and runs up to the carriage return. An absent key gives an empty text.
std::string HeaderValue(const std::string& header, const std::string& key) {
  const size_t found = header.find(key + ": ");
  if (found == std::string::npos) {
    return "";
  }
  const size_t start = found + key.size() + 2;
  return header.substr(start, header.find('\r', start) - start);
}

}  // namespace

std::string HTTPReply(std::string_view status, std::string_view body, std::string_view headers) {
  return fmt::format("HTTP/1.1 {}\r\nConnection: close\r\nContent-Length: {}\r\n{}\r\n{}", status,
                     body.size(), headers, body);
}

Wire::Wire(File socket, SSL_CTX* tls) : socket_(std::move(socket)) {
  // The limits are set before the handshake, so that they bound it too.
  const timeval limit{.tv_sec = kStallSeconds};
  for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
    setsockopt(socket_.Descriptor(), SOL_SOCKET, option, &limit, sizeof(limit));
  }
  if (tls != nullptr && IsOpen()) {
    tls_.reset(SSL_new(tls), SSL_free);
    SSL_set_fd(tls_.get(), socket_.Descriptor());
    SSL_accept(tls_.get());
  }
}

std::string Wire::Read(size_t size) {
  std::string data(size, 0);
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = tls_ ? SSL_read(tls_.get(), &data[filled], size - filled)
                             : recv(socket_.Descriptor(), &data[filled], size - filled, 0);
    if (got <= 0) {
      NoteFailure();
      break;
    }
    filled += got;
  }
  return data.substr(0, filled);
}

// Takes one byte at a time, so that nothing past `end` is consumed: a body that follows a header
// is still there for the next read.
std::string Wire::ReadUntil(std::string_view end) {
  std::string data;
  for (std::string byte; !data.ends_with(end) && !(byte = Read(1)).empty();) {
    data += byte;
  }
  return data;
}

void Wire::Write(std::string_view data) {
  if (tls_) {
    if (SSL_write(tls_.get(), data.data(), static_cast<int>(data.size())) <= 0) {
      NoteFailure();
    }
  } else if (!socket_.Write(AsBytes(data))) {
    NoteFailure();
  }
}

bool Wire::HungUp() const {
  pollfd peer = {.fd = socket_.Descriptor(), .events = POLLIN | POLLRDHUP};
  if (poll(&peer, 1, 0) <= 0) {
    return false;
  }
  if ((peer.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
    return true;
  }
  // Peeking leaves a byte that has arrived for the next read; zero bytes mean the end of the
  // stream.
  char byte = 0;
  return recv(peer.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Relies on errno, so it has to run right after the failed call. A socket timeout shows as EAGAIN
// or EWOULDBLOCK; a reset doesn't count as a stall.
void Wire::NoteFailure() { stalled_ = stalled_ || errno == EAGAIN || errno == EWOULDBLOCK; }

void Wire::Close() {
  if (tls_) {
    SSL_shutdown(tls_.get());
  }
  // Unlike closing, this wakes a thread that is blocked on the socket and keeps the descriptor's
  // number from being reused.
  shutdown(socket_.Descriptor(), SHUT_RDWR);
}

void Wire::Reset() {
  // Lingering for zero seconds makes the close send a reset in place of an orderly end.
  const linger abort = {.l_onoff = 1, .l_linger = 0};
  setsockopt(socket_.Descriptor(), SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
  socket_ = File();
}

std::string Wire::ReadLine() { return std::string(TrimSpace(ReadUntil("\n"))); }

std::string Wire::ReadRequest() {
  const std::string header = ReadUntil("\r\n\r\n");
  return header + Read(ParseInteger<size_t>(HeaderValue(header, "Content-Length")).value_or(0));
}

std::string Wire::Upgrade() {
  const std::string request = ReadRequest();
  const std::string key =
      HeaderValue(request, "Sec-WebSocket-Key") + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  Bytes digest(SHA_DIGEST_LENGTH);
  SHA1(AsBytes(key).data(), key.size(), digest.data());
  Write(
      fmt::format("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                  "Connection: Upgrade\r\nSec-WebSocket-Accept: {}\r\n\r\n",
                  base64::Encode(digest)));
  return request;
}

std::pair<int, std::string> Wire::ReadFrame() {
  const std::string head = Read(2);
  if (head.size() < 2) {
    return {-1, ""};
  }

  // Up to 125 the seven bits are the size; 126 and 127 say that it follows in 2 or 8 big-endian
  // bytes, so 300 arrives as 126, 0x01, 0x2C.
  size_t size = head[1] & 0x7F;
  if (size >= 126) {
    size = BigInt::FromBytes(AsBytes(Read(size == 126 ? 2 : 8))).Uint64();
  }
  // Read without a look at the mask bit, since a client has to mask its frames.
  const std::string mask = Read(4);
  std::string payload = Read(size);
  for (size_t i = 0; i < payload.size(); ++i) {
    payload[i] ^= mask[i % 4];
  }
  return {head[0] & 0x0F, payload};
}

// A server's frames carry no mask, so ReadFrame() can't read them back. Opcode 1 with "hi" gives
// the bytes 81 02 68 69.
void Wire::WriteFrame(int opcode, std::string_view payload) {
  Bytes frame = {static_cast<uint8_t>(0x80 | opcode)};
  if (payload.size() < 126) {
    frame.push_back(payload.size());
  } else if (payload.size() <= UINT16_MAX) {
    frame.push_back(126);
    AppendBigEndian<uint16_t>(frame, payload.size());
  } else {
    frame.push_back(127);
    AppendBigEndian<uint64_t>(frame, payload.size());
  }
  Append(frame, AsBytes(payload));
  Write(AsText(frame));
}

// The port is left zero, so the kernel picks a free one, which Host() looks up.
Listener::Listener()
    : socket_(Listen(sockaddr_in{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}},
                     AF_INET)) {}

Listener::Listener(const Path& path) {
  sockaddr_un address{.sun_family = AF_UNIX};
  path.native().copy(address.sun_path, sizeof(address.sun_path) - 1);
  socket_ = Listen(address, AF_UNIX);
}

void Listener::UseTLS(const Path& certificate) {
  tls_.reset(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  UseNewCertificate(tls_.get(), certificate);
}

// Makes an accept that blocks in another thread fail, which gives Accept() a wire that isn't open.
void Listener::Close() { shutdown(socket_.Descriptor(), SHUT_RDWR); }

std::string Listener::Host() const {
  sockaddr_in address{};
  socklen_t size = sizeof(address);
  getsockname(socket_.Descriptor(), reinterpret_cast<sockaddr*>(&address), &size);
  return fmt::format("127.0.0.1:{}", ntohs(address.sin_port));
}

Wire Listener::Accept() {
  return {File(accept4(socket_.Descriptor(), nullptr, nullptr, SOCK_CLOEXEC), "peer"), tls_.get()};
}

}  // namespace cv::test
