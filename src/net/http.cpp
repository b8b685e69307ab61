#include "net/http.h"

#include <curl/curl.h>

#include "base/base64.h"
#include "base/defer.h"
#include "base/text.h"

namespace cv::net {
namespace {

constexpr long kMaxRedirects = 10;

/// Cancellation wakes a request at once; a deadline is noticed within this time.
constexpr int kPollMilliseconds = 50;

template <class T, auto Release>
using Owned = std::unique_ptr<T, std::integral_constant<decltype(Release), Release>>;

bool IsSecure(std::string_view url) { return EqualIgnoringCase(url.substr(0, 6), "https:"); }

/// What libcurl's callbacks share during one request.
struct Exchange {
  CURL* Easy;
  const HTTPClient::BodySink& Sink;
  HTTPResponse Response;
  Status Sunk;
};

size_t OnHeader(char* data, size_t, size_t size, Exchange* exchange) {
  const std::string_view line = TrimSpace({data, size});
  HTTPResponse& response = exchange->Response;
  if (line.starts_with("HTTP/")) {
    response.Status = line.substr(line.find(' ') + 1);
    response.StatusCode = ParseInteger<int>(response.Status.substr(0, 3)).value_or(0);
    response.Header.clear();  // A redirect's lines are not those of the answer that follows.
  } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
    response.Header[CanonicalHeaderKey(TrimSpace(line.substr(0, colon)))].emplace_back(
        TrimSpace(line.substr(colon + 1)));
  }
  return size;
}

size_t OnBody(char* data, size_t, size_t size, Exchange* exchange) {
  HTTPResponse& response = exchange->Response;
  curl_easy_getinfo(exchange->Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &response.ContentLength);
  exchange->Sunk = exchange->Sink(response, AsBytes({data, size}));
  return exchange->Sunk ? size : 0;
}

Result<std::vector<std::string>> HeaderLines(const Headers& headers) {
  CV_TRY(CheckHeaders(headers));

  // Without this line, libcurl asks for permission before it sends a large body.
  std::vector<std::string> lines = {"Expect:"};
  for (const auto& [key, values] : headers) {
    for (const std::string& value : values) {
      lines.push_back(value.empty() ? key + ";" : fmt::format("{}: {}", key, value));
    }
  }
  return lines;
}

void SetTarget(CURL* easy, const HTTPRequest& request) {
  curl_easy_setopt(easy, CURLOPT_URL, request.URL.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, IsSecure(request.URL) ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "cv-deployer");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Otherwise a cancelled request waits for a name look-up that is still running.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);

  if (request.Body) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.Body->data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.Body->size()));
  }
}

std::string EitherCase(const Environment& environment, const std::string& name) {
  return environment(name).value_or(environment(ToLower(name)).value_or(""));
}

/// The proxy that the environment names for `url`, or nothing.
std::string ProxyFor(const Environment& environment, std::string_view url) {
  return EitherCase(environment, IsSecure(url) ? "HTTPS_PROXY" : "HTTP_PROXY");
}

/// A library's text without the secrets of `url` or of its proxy, which the text may quote.
std::string Scrubbed(std::string_view text, const Environment& environment, std::string_view url,
                     bool keep_path) {
  const std::string proxy = ProxyFor(environment, url);
  const std::string scrubbed = ScrubURL(text, url, keep_path);
  return proxy.empty() ? scrubbed : ScrubURL(scrubbed, proxy);
}

void SetEnvironment(CURL* easy, const Environment& environment, std::string_view url) {
  if (const std::string file = environment("SSL_CERT_FILE").value_or(""); !file.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, file.c_str());
  }

  const std::string proxy = ProxyFor(environment, url);
  if (!proxy.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
  }
  const std::string listed = EitherCase(environment, "NO_PROXY");
  const std::string direct = listed == "*" ? listed : "localhost,127.0.0.0/8,::1," + listed;
  curl_easy_setopt(easy, CURLOPT_NOPROXY, direct.c_str());
}

}  // namespace

namespace {

/// The parts of a URL, found without judging it, so that a malformed one is taken apart too.
struct URLParts {
  std::string_view Prefix;  ///< The scheme and "://", if there are.
  std::string_view UserInfo;
  bool HasUserInfo = false;
  std::string_view Host;  ///< With the port.
  std::string_view Path;
  std::string_view Query;  ///< Without its "?".
  bool HasQuery = false;
  std::string_view Fragment;  ///< Without its "#".
  bool HasFragment = false;

  explicit URLParts(std::string_view url) {
    const size_t scheme_end = url.find("://");
    const size_t start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
    Prefix = url.substr(0, start);
    const size_t authority_end = std::min(url.find_first_of("/?#", start), url.size());
    std::string_view authority = url.substr(start, authority_end - start);
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
      HasUserInfo = true;
      UserInfo = authority.substr(0, at);
      authority.remove_prefix(at + 1);
    }
    Host = authority;

    std::string_view rest = url.substr(authority_end);
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
      HasFragment = true;
      Fragment = rest.substr(hash + 1);
      rest = rest.substr(0, hash);
    }
    if (const size_t question = rest.find('?'); question != std::string_view::npos) {
      HasQuery = true;
      Query = rest.substr(question + 1);
      rest = rest.substr(0, question);
    }
    Path = rest;
  }

  /// Whether the path says more than the root does.
  bool HasPath() const { return !Path.empty() && Path != "/"; }

  std::string Redacted(bool keep_path) const {
    std::string out(Prefix);
    if (HasUserInfo) {
      out += UserInfo.find(':') == std::string_view::npos ? "***@" : "***:***@";
    }
    out += Host;
    out += keep_path || !HasPath() ? std::string(Path) : "/***";
    out += HasQuery ? "?***" : "";
    out += HasFragment ? "#***" : "";
    return out;
  }
};

/// `text` with each escape "%XX" in it decoded; a malformed one stays as it is.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::optional<uint8_t> byte = text[i] == '%' && i + 2 < text.size()
                                            ? ParseInteger<uint8_t>(text.substr(i + 1, 2), 16)
                                            : std::nullopt;
    out += byte ? static_cast<char>(*byte) : text[i];
    i += byte ? 2 : 0;
  }
  return out;
}

/// `text` with each byte that a URL's user information may not hold as it is escaped.
std::string PercentEncoded(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const bool plain =
        std::isalnum(static_cast<unsigned char>(c)) != 0 || Contains("-._~", {&c, 1});
    out += plain ? std::string(1, c) : fmt::format("%{:02X}", static_cast<unsigned char>(c));
  }
  return out;
}

/// The pairs "user:password" in which a request may carry `user_info` (as typed in the URL) as
/// Basic authorization: as typed and decoded, with the colon of an absent password and without.
std::vector<std::string> CredentialPairs(std::string_view user_info) {
  const std::string decoded = PercentDecoded(user_info);
  std::vector<std::string> pairs = {std::string(user_info), decoded};
  if (!Contains(user_info, ":")) {
    pairs.insert(pairs.end(), {std::string(user_info) + ":", decoded + ":"});
  }
  return pairs;
}

/// Base64 as Basic authorization sends each of `pairs`.
std::vector<std::string> BasicCredentials(const std::vector<std::string>& pairs) {
  std::vector<std::string> encoded;
  encoded.reserve(pairs.size());
  for (const std::string& pair : pairs) {
    encoded.push_back(base64::Encode(AsBytes(pair)));
  }
  return encoded;
}

/// Every form in which a request may carry the user and password of `user_info`, and so a reply
/// may quote them whole: each as typed, decoded and escaped; the pairs as they are; their base64
/// padded, unpadded and escaped as a URL escapes it ("%2B", "%2F", "%3D"); each with its slashes
/// escaped too, as JSON may write them.
std::vector<std::string> CredentialForms(std::string_view user_info) {
  std::vector<std::string> forms;
  for (const std::string_view piece : Split(user_info, ":")) {
    const std::string decoded = PercentDecoded(piece);
    forms.insert(forms.end(), {std::string(piece), decoded, PercentEncoded(decoded)});
  }
  const std::vector<std::string> pairs = CredentialPairs(user_info);
  forms.insert(forms.end(), pairs.begin(), pairs.end());
  for (const std::string& encoded : BasicCredentials(pairs)) {
    const size_t padding = encoded.size() - encoded.find_last_not_of('=') - 1;
    forms.insert(forms.end(),
                 {encoded, encoded.substr(0, encoded.size() - padding), PercentEncoded(encoded)});
  }
  // A reply in JSON may escape each slash, as base64 has them.
  const size_t unescaped = forms.size();
  for (size_t i = 0; i < unescaped; ++i) {
    if (Contains(forms[i], "/")) {
      forms.push_back(ReplaceAll(forms[i], "/", "\\/"));
    }
  }
  return forms;
}

/// Whether `c` may be in base64 as a reply quotes it, padding aside: its alphabet and the escapes
/// of a URL ("%2B"). JSON's escaped slash ("\/") is one too, with its backslash.
bool InQuotedBase64(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || Contains("+/%", {&c, 1});
}

/// The base64 that a run of such characters quotes: its escapes decoded, and one that the end of
/// the quote cut short left out.
std::string Unquoted(std::string_view run) {
  std::string text = ReplaceAll(run, "\\/", "/");
  if (const size_t escape = text.rfind('%');
      escape != std::string::npos && escape + 3 > text.size()) {
    text.resize(escape);
  }
  return PercentDecoded(text);
}

/// `text` with each quote of the base64 in `encoded`, or of a part of it,
/// hidden, however the reply escapes it, padded or not. A reply may cut the value of a header short
/// ("Authorization: Basic dXNlcjpTRUNSRV..."), and the start of it gives away the start of the
/// pair. So that ordinary text stays as it is, a quote counts only as a whole word of base64 (not
/// the middle of a longer one), and, where it doesn't follow "Basic ", only if it holds at least
/// `shortest` characters: so many hardly ever start a word by chance.
std::string HideBasicCredentials(std::string_view text, const std::vector<std::string>& encoded,
                                 size_t shortest) {
  const auto follows_basic = [&](size_t at) {
    const std::string_view before = text.substr(0, at);
    const size_t word_end = before.find_last_not_of(" \t");
    if (word_end == std::string_view::npos || word_end + 1 == at || word_end < 4) {
      return false;
    }
    const size_t word_start = word_end - 4;
    return EqualIgnoringCase(before.substr(word_start, 5), "basic") &&
           (word_start == 0 || !InQuotedBase64(before[word_start - 1]));
  };
  std::string out;
  size_t done = 0;
  for (size_t at = 0; at < text.size();) {
    if (!InQuotedBase64(text[at]) || (at > 0 && InQuotedBase64(text[at - 1]))) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && (InQuotedBase64(text[end]) || text.substr(end, 2) == "\\/")) {
      end += text[end] == '\\' ? 2 : 1;
    }
    while (end < text.size() && text[end] == '=') {
      ++end;
    }
    const std::string quoted = Unquoted(text.substr(at, end - at));
    const bool hidden =
        !quoted.empty() && (quoted.size() >= shortest || follows_basic(at)) &&
        std::ranges::any_of(encoded, [&](const std::string& e) { return Contains(e, quoted); });
    if (hidden) {
      out += text.substr(done, at - done);
      out += "***";
      done = end;
    }
    at = end;
  }
  out += text.substr(done);
  return out;
}

}  // namespace

std::string RedactURL(std::string_view url) { return URLParts(url).Redacted(false); }

std::string RedactURLKeepingPath(std::string_view url) { return URLParts(url).Redacted(true); }

std::string ScrubURL(std::string_view text, std::string_view url, bool keep_path) {
  // Shorter pieces are no keys, and replacing them would garble the text around them.
  constexpr size_t kShortest = 4;

  // Base64 of at least so many characters stands for at least `kShortest` bytes.
  constexpr size_t kShortestBase64 = 6;

  const URLParts parts(url);
  std::string scrubbed = ReplaceAll(text, url, parts.Redacted(keep_path));
  if (parts.HasUserInfo) {
    scrubbed = HideBasicCredentials(scrubbed, BasicCredentials(CredentialPairs(parts.UserInfo)),
                                    kShortestBase64);
  }
  std::vector<std::string> secrets = CredentialForms(parts.UserInfo);
  if (!keep_path && parts.HasPath()) {
    secrets.emplace_back(parts.Path.substr(1));
  }
  secrets.emplace_back(parts.Query);
  secrets.emplace_back(parts.Fragment);
  std::ranges::sort(secrets, std::greater{}, &std::string::size);
  for (const std::string& secret : secrets) {
    if (secret.size() >= kShortest) {
      scrubbed = ReplaceAll(scrubbed, secret, "***");
    }
  }
  return scrubbed;
}

Status CheckURL(const std::string& url) {
  const Owned<CURLU, curl_url_cleanup> parsed(curl_url());
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return Errorf("parse {}: invalid URL", Quote(RedactURL(url)));
  }
  return {};
}

std::string CanonicalHeaderKey(std::string_view key) {
  std::vector<std::string> words;
  for (const std::string_view word : Split(key, "-")) {
    words.push_back(word.empty() ? "" : ToUpper(word.substr(0, 1)) + ToLower(word.substr(1)));
  }
  return fmt::format("{}", fmt::join(words, "-"));
}

void ReplaceHeaders(Headers& headers, const Headers& extra) {
  for (const auto& [key, values] : extra) {
    headers[CanonicalHeaderKey(key)] = values;
  }
}

Status CheckHeaders(const Headers& headers) {
  for (const auto& [key, values] : headers) {
    for (const std::string& value : values) {
      if ((key + value).find_first_of("\r\n") != std::string::npos) {
        return Errorf("invalid header field value for {}", Quote(key));
      }
    }
  }
  return {};
}

/// Runs one request at a time, and holds the connections that its requests have opened.
class HTTPClient::Session {
 public:
  Status Run(const Context& context, const HTTPRequest& request, const Environment& environment,
             Exchange& exchange) {
    Owned<curl_slist, curl_slist_free_all> header;
    for (const std::string& line : CV_TRY(HeaderLines(request.Header))) {
      header.reset(curl_slist_append(header.release(), line.c_str()));
    }

    CURL* easy = exchange.Easy;
    SetTarget(easy, request);
    SetEnvironment(easy, environment, request.URL);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);

    const Defer detach([&] { Detach(easy); });
    return Attach(context, easy);
  }

  /// Performs what `easy` was set up for. The connection stays with it until `Detach`.
  Status Attach(const Context& context, CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, detail_);
    curl_multi_add_handle(multi_.get(), easy);
    return Await(context);
  }

  void Detach(CURL* easy) { curl_multi_remove_handle(multi_.get(), easy); }

 private:
  Status Await(const Context& context) {
    const std::stop_callback wake(context.StopToken(), [&] { curl_multi_wakeup(multi_.get()); });
    for (;;) {
      if (const Status ended = context.Err(); !ended) {
        const Error cause = context.Cause().error();
        return Error(std::string(cause.String()), {cause, ended.error()});
      }

      int count = 0;
      if (const CURLMcode code = curl_multi_perform(multi_.get(), &count); code != CURLM_OK) {
        return Error(curl_multi_strerror(code));
      }
      if (const CURLMsg* done = curl_multi_info_read(multi_.get(), &count)) {
        const CURLcode code = done->data.result;
        return code == CURLE_OK ? Status() : TransferFailure(code, detail_);
      }
      curl_multi_poll(multi_.get(), nullptr, 0, kPollMilliseconds, nullptr);
    }
  }

  /// curl's account of a failed transfer. The TLS library's "wrong version number" is what a
  /// server that answers without TLS gets, which an https:// address meant for http:// reaches.
  static Error TransferFailure(CURLcode code, const char* detail) {
    std::string text = *detail != 0 ? detail : curl_easy_strerror(code);
    if (code == CURLE_SSL_CONNECT_ERROR && Contains(text, "wrong version number")) {
      text +=
          ": the server answered without TLS, which an https:// address expects; one that speaks "
          "plain HTTP is reached with http://";
    }
    return Error(std::move(text));
  }

  Owned<CURLM, curl_multi_cleanup> multi_{curl_multi_init()};
  char detail_[CURL_ERROR_SIZE] = {};
};

class HTTPClient::SessionTunnel final : public Tunnel {
 public:
  explicit SessionTunnel(std::unique_ptr<Session> session) : session_(std::move(session)) {}
  ~SessionTunnel() override { session_->Detach(easy_.get()); }

  Status Open(const Context& context, const std::string& url, const Environment& environment) {
    SetTarget(easy_.get(), {.URL = url});
    SetEnvironment(easy_.get(), environment, url);
    curl_easy_setopt(easy_.get(), CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(easy_.get(), CURLOPT_HTTPPROXYTUNNEL, 1L);
    return session_->Attach(context, easy_.get());
  }

  int Socket() const override { return Info<curl_socket_t>(CURLINFO_ACTIVESOCKET); }

  std::string RemoteAddr() const override {
    return fmt::format("{}:{}", Info<char*>(CURLINFO_PRIMARY_IP),
                       Info<long>(CURLINFO_PRIMARY_PORT));
  }

  Result<size_t> Read(ByteSpan out) override {
    size_t size = 0;
    CV_TRY(Check(curl_easy_recv(easy_.get(), out.data(), out.size(), &size)));
    return size;
  }

  Result<size_t> Write(ByteView data) override {
    size_t size = 0;
    CV_TRY(Check(curl_easy_send(easy_.get(), data.data(), data.size(), &size)));
    return size;
  }

 private:
  static Status Check(CURLcode code) {
    if (code == CURLE_AGAIN) {
      return ErrWouldBlock;
    }
    return code == CURLE_OK ? Status() : Error(curl_easy_strerror(code));
  }

  template <class T>
  T Info(CURLINFO what) const {
    T value{};
    curl_easy_getinfo(easy_.get(), what, &value);
    return value;
  }

  const std::unique_ptr<Session> session_;
  const Owned<CURL, curl_easy_cleanup> easy_{curl_easy_init()};
};

HTTPClient::HTTPClient(Environment environment) : environment_(std::move(environment)) {}

HTTPClient::~HTTPClient() = default;

std::unique_ptr<HTTPClient::Session> HTTPClient::TakeSession() {
  [[maybe_unused]] static const CURLcode initialized = curl_global_init(CURL_GLOBAL_DEFAULT);

  const MutexLock lock(mutex_);
  if (idle_.empty()) {
    return std::make_unique<Session>();
  }
  std::unique_ptr<Session> session = std::move(idle_.back());
  idle_.pop_back();
  return session;
}

Result<HTTPResponse> HTTPClient::Stream(const Context& context, const HTTPRequest& request,
                                        const BodySink& sink) {
  std::unique_ptr<Session> session = TakeSession();
  const Defer put_back([&] {
    const MutexLock lock(mutex_);
    idle_.push_back(std::move(session));
  });

  const Owned<CURL, curl_easy_cleanup> easy(curl_easy_init());
  Exchange exchange{easy.get(), sink};
  const Status transferred = session->Run(context, request, environment_, exchange);
  CV_TRY(exchange.Sunk);
  if (!transferred) {
    const Error& failure = transferred.error();
    const std::string shown =
        request.ShowsPath ? RedactURLKeepingPath(request.URL) : RedactURL(request.URL);
    // The failure stays the cause, for those who test for its kind, but its text is not shown.
    return Error(
        fmt::format("{} {}: {}", request.Body ? "Post" : "Get", Quote(shown),
                    Scrubbed(failure.String(), environment_, request.URL, request.ShowsPath)),
        {failure});
  }
  return std::move(exchange.Response);
}

Result<HTTPResponse> HTTPClient::Do(const Context& context, const HTTPRequest& request,
                                    size_t max_body) {
  std::string body;
  const auto collect = [&](const HTTPResponse&, ByteView piece) -> Status {
    if (piece.size() > max_body - body.size()) {
      return Errorf("response body is larger than {} bytes", max_body);
    }
    body += AsText(piece);
    return {};
  };

  HTTPResponse response = CV_TRY(Stream(context, request, collect));
  response.Body = std::move(body);
  return response;
}

Result<std::unique_ptr<Tunnel>> HTTPClient::Connect(const Context& context,
                                                    const std::string& url) {
  auto tunnel = std::make_unique<SessionTunnel>(TakeSession());
  if (const Status opened = tunnel->Open(context, url, environment_); !opened) {
    const Error& failure = opened.error();
    return Error(Scrubbed(failure.String(), environment_, url, false), {failure});
  }
  return tunnel;
}

}  // namespace cv::net
