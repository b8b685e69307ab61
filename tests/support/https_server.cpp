#include "support/https_server.h"

#include <csignal>

#include <arpa/inet.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "base/text.h"

namespace cv::test {
namespace {

template <class T>
auto Own(T* object, void (*release)(T*)) {
  return std::unique_ptr<T, void (*)(T*)>(object, release);
}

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

uint16_t Listen(const File& socket) {
  sockaddr_in address = {.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  socklen_t size = sizeof(address);
  if (bind(socket.Descriptor(), generic, size) != 0 || listen(socket.Descriptor(), 8) != 0 ||
      getsockname(socket.Descriptor(), generic, &size) != 0) {
    Panic("cannot listen on loopback");
  }
  return ntohs(address.sin_port);
}

}  // namespace

HTTPSServer::HTTPSServer(std::map<std::string, std::string> replies)
    : replies_(std::move(replies)),
      tls_(SSL_CTX_new(TLS_server_method()), SSL_CTX_free),
      listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "listener"),
      host_(fmt::format("127.0.0.1:{}", Listen(listener_))) {
  std::signal(SIGPIPE, SIG_IGN);  // A client may hang up in the middle of a reply.
  UseNewCertificate(tls_.get(), Certificate());
  thread_ = std::jthread(&HTTPSServer::Serve, this);
}

HTTPSServer::~HTTPSServer() { shutdown(listener_.Descriptor(), SHUT_RDWR); }

std::string HTTPSServer::Reply(std::string_view body, std::string_view status,
                               std::string_view headers) {
  return fmt::format("HTTP/1.1 {}\r\nConnection: close\r\nContent-Length: {}\r\n{}\r\n{}", status,
                     body.size(), headers, body);
}

void HTTPSServer::Serve() const {
  for (int socket;
       (socket = accept4(listener_.Descriptor(), nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
    Answer(File(socket, "connection"));
  }
}

void HTTPSServer::Answer(const File& connection) const {
  const auto session = Own(SSL_new(tls_.get()), SSL_free);
  SSL_set_fd(session.get(), connection.Descriptor());
  SSL_set_accept_state(session.get());

  std::string request;
  for (char next = 0; !request.ends_with("\r\n\r\n"); request += next) {
    if (SSL_read(session.get(), &next, 1) != 1) {
      return;
    }
  }

  const auto known = replies_.find(std::string(Split(request, " ").at(1)));
  const std::string reply = known != replies_.end() ? known->second : Reply("", "404 Not Found");
  SSL_write(session.get(), reply.data(), static_cast<int>(reply.size()));
  SSL_shutdown(session.get());
}

}  // namespace cv::test
