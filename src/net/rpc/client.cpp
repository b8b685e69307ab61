/*
 * Dials a peer and turns typed calls, batches and subscriptions into exchanges over one transport.
 * The URL's scheme decides between HTTP, which needs no connector, and a stream transport, which
 * gets both an opened connection and the connector that made it. Each request takes its identifier
 * from a shared counter, and answers are matched to batch elements by that identifier. Clients
 * derived by `WithHeaders` share the transport, the counter and the services, and differ only in
 * their own header lines.
 */
#include "net/rpc/client.h"

#include <unistd.h>

#include "net/rpc/byte_stream.h"
#include "net/rpc/http_transport.h"
#include "net/rpc/stream_transport.h"
#include "net/rpc/url.h"
#include "net/rpc/websocket.h"

namespace cv::rpc {
namespace {

constexpr std::chrono::seconds kModulesTimeout(10);
constexpr std::chrono::seconds kUnsubscribeTimeout(10);

// Counts up before use, so the first identifier is 1. The counter is atomic, so threads that call
// at once get different ones.
Message NewCall(std::atomic<uint32_t>& last_id, std::string_view method, Params params) {
  return {.ID = Must(json::ToValue(++last_id)),
          .Method = std::string(method),
          .Params = std::move(params)};
}

// Takes the first answer, so the request must hold exactly one call with an ID: a notification
// gets no answers, and `front` needs one.
Result<json::Value> CallOver(Transport& transport, const Context& context, const Request& call) {
  return CV_TRY(transport.Exchange(context, call)).front().Outcome();
}

/// Whether an address without a scheme is a URL that lacks one rather than the path of a socket.
/// A URL's first path segment holds no colon, so "127.0.0.1:8545" is a host and port, while
/// "./node:1/rpc.ipc" and "/run/node:1.ipc" are paths. One that begins with "//", or holds a user,
/// a query or a fragment, is a URL too: a socket's path has none of those.
bool LacksScheme(std::string_view url) {
  return Contains(url, "://") || Contains(url.substr(0, url.find('/')), ":") ||
         url.starts_with("//") || url.find_first_of("@?#") != std::string_view::npos;
}

Result<Connector> ConnectorFor(const std::string& url, const ClientOptions& options) {
  const std::string scheme = SchemeOf(url);
  if (scheme == "ws" || scheme == "wss") {
    // Copies the URL and the options, because the connector is kept for later connections and
    // outlives this call.
    return [=](const Context& context) { return ConnectWebSocket(context, url, options); };
  }
  if (scheme == "stdio") {
    return [](const Context&) { return ConnectIO(STDIN_FILENO, STDOUT_FILENO); };
  }
  // A scheme is followed by "//", so that "me:pw@host/rpc" is a URL without one.
  if ((scheme.empty() || !Contains(url, "://")) && LacksScheme(url)) {
    // The error for a path would hide what is wrong, and show the password of a mistyped URL.
    return Errorf("parse {}: missing protocol scheme", Quote(net::RedactURL(url)));
  }
  if (scheme.empty()) {
    return [=](const Context& context) { return ConnectIPC(context, url); };
  }
  return Errorf("no known transport for URL scheme {}", Quote(scheme));
}

}  // namespace

// Both are held by shared pointers so that a copied client keeps using the same registry and the
// same sequence of identifiers.
Client::Client()
    : services_(std::make_shared<ServiceRegistry>()),
      last_id_(std::make_shared<std::atomic<uint32_t>>()) {}

Client::~Client() { Close(); }

Result<std::shared_ptr<Client>> Client::Dial(const Context& context, const std::string& url,
                                             ClientOptions options) {
  // Set before the schemes part ways, so that the WebSocket connector gets an HTTP client in its
  // options as well.
  if (!options.HTTPClient) {
    options.HTTPClient = std::make_shared<net::HTTPClient>();
  }
  if (const std::string scheme = SchemeOf(url); scheme != "http" && scheme != "https") {
    return Dial(context, CV_TRY(ConnectorFor(url, options)), options);
  }

  // A malformed URL fails here rather than at the first call. The context isn't used on this path.
  CV_TRY(net::CheckURL(url));
  auto transport = std::make_shared<HTTPTransport>(url, options);
  // The constructor is private, which `std::make_shared` couldn't reach.
  std::shared_ptr<Client> client(new Client());
  client->transport_ = std::move(transport);
  return client;
}

Result<std::shared_ptr<Client>> Client::Dial(const Context& context, Connector connect,
                                             const ClientOptions& options) {
  // The first connection is made here, so that an unreachable peer fails the dial itself. The
  // connector then goes to the transport along with it.
  std::shared_ptr<Codec> codec = CV_TRY(connect(context));

  std::shared_ptr<Client> client(new Client());
  // The client must exist before its transport, since this takes its registry and its address. The
  // address is a plain pointer and doesn't keep the client alive.
  Serving serving{.Services = client->services_,
                  .IDGen = options.IDGen ? options.IDGen : NewID,
                  .Batch = options.Batch,
                  .Client = client.get()};
  client->transport_ = std::make_shared<StreamTransport>(context.GetClock(), std::move(codec),
                                                         std::move(connect), std::move(serving));
  return client;
}

Result<json::Value> Client::CallWith(const Context& context, std::string_view method,
                                     Params params) {
  const Message call = NewCall(*last_id_, method, std::move(params));
  return CallOver(*transport_, context, {.Packet = {{call}}, .Header = header_});
}

Status Client::NotifyWith(const Context& context, std::string_view method, Params params) {
  // A notification spends an identifier as a call does, so that the two keep one sequence.
  Message notification = NewCall(*last_id_, method, std::move(params));
  // Without an ID the peer owes no answer, and the exchange has nothing to wait for. Only its
  // failure is of interest.
  notification.ID.reset();
  CV_TRY(transport_->Exchange(context, {.Packet = {{notification}}, .Header = header_}));
  return {};
}

Status Client::BatchCall(const Context& context, std::span<BatchElem> calls) {
  Request request{.Packet = {.IsBatch = true}, .Header = header_};
  std::map<std::string, BatchElem*> unanswered;
  // The map points into the caller's span, which must stay in place until the exchange returns.
  // Every result starts as a missing answer, and keeps that value if the exchange fails or the
  // peer leaves the call out.
  for (BatchElem& call : calls) {
    request.Packet.Messages.push_back(NewCall(*last_id_, call.Method, call.Args));
    unanswered[request.Packet.Messages.back().Key()] = &call;
    call.Result = ErrMissingBatchResponse;
  }

  for (const Message& answer : CV_TRY(transport_->Exchange(context, request))) {
    // Answers may come in any order. Extracting the entry lets only the first answer to a call
    // count: if calls 5 and 6 are answered by 6, 6 and 9, the second 6 and the 9 match nothing,
    // and 5 stays missing.
    if (const auto entry = unanswered.extract(answer.Key())) {
      entry.mapped()->Result = answer.Outcome();
    }
  }
  return {};
}

Result<std::unique_ptr<ClientSubscription>> Client::SubscribeWith(const Context& context,
                                                                  const std::string& name_space,
                                                                  Params params,
                                                                  Inbox::Decoder decode) {
  if (!SupportsSubscriptions()) {
    return CodedError(kMethodNotFound, "notifications not supported");
  }

  // Travels with the request, so that the connection can fill it as soon as the answer arrives,
  // before this thread has seen the subscription's ID.
  const auto inbox = std::make_shared<Inbox>(context.GetClock(), std::move(decode));
  const Message call =
      NewCall(*last_id_, name_space + std::string(kSubscribeSuffix), std::move(params));
  const auto answer = CallOver(*transport_, context, {.Packet = {{call}}, .Inbox = inbox});
  // An answer that is no string fails the subscription just as a refused call does.
  const Result<std::string> id = answer ? json::Decode<std::string>(*answer) : answer.error();
  if (!id) {
    inbox->End(id.error());  // The connection may have begun to fill it.
    return id.error();
  }

  // The new context takes only the clock from the caller's, whose deadline or cancellation would
  // otherwise stop the peer from being told later.
  auto tell_peer = [transport = transport_, last_id = last_id_, id = *id,
                    method = name_space + std::string(kUnsubscribeSuffix),
                    background = Context(context.GetClock())] {
    // The outcome is dropped, as the subscription is over on this side either way. The time limit
    // keeps a silent peer from holding up `Unsubscribe`, which waits for this call.
    const Message cancel = NewCall(*last_id, method, Must(MakeParams(id)));
    (void)CallOver(*transport, background.WithTimeout(kUnsubscribeTimeout), {.Packet = {{cancel}}});
  };
  return std::make_unique<ClientSubscription>(inbox, std::move(tell_peer));
}

bool Client::SupportsSubscriptions() const { return transport_->SupportsSubscriptions(); }

void Client::SetHeader(const std::string& key, const std::string& value) {
  // Goes to the shared transport and not to `header_`, so it also affects the clients that
  // `WithHeaders` made from this one.
  transport_->SetHeader(key, value);
}

void Client::Close() { transport_->Close(); }

Result<std::map<std::string, std::string>> Client::SupportedModules(const Context& context) {
  return Call<std::map<std::string, std::string>>(context.WithTimeout(kModulesTimeout),
                                                  "rpc_modules");
}

std::shared_ptr<Client> Client::WithHeaders(const net::Headers& lines) {
  if (SupportsSubscriptions()) {
    return shared_from_this();  // A second client would close the connection as it went.
  }
  // The copy shares the transport and the counter, so the identifiers of both clients stay
  // distinct. Only `header_` is its own, and it starts with this client's lines.
  std::shared_ptr<Client> client(new Client(*this));
  net::ReplaceHeaders(client->header_, lines);
  return client;
}

Status Client::RegisterName(const std::string& name, const Service& service) {
  return services_->RegisterName(name, service);
}

}  // namespace cv::rpc
