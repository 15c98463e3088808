// The HTTP server on Boost.Beast over Boost.Asio: one acceptor on the loopback interface,
// one session per connection, a pool of threads running the handlers.
#include "drevbank/serve/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <csignal>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "platform/failure.h"
#include "platform/local_server.h"

namespace serve {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

class Session;

/// The open connections, counted against the limit, and those of them that wait for a
/// request's head, oldest first: those that have sent no complete request yet, then those
/// that wait between requests. At the limit a new connection takes the place of the first
/// such one, so connections that send nothing (no token is needed to open one) cannot keep
/// a client with the token out; one that is reading or answering a request keeps its place.
class Connections {
 public:
  /// A connection's place, shared by its session and the table; guarded by the table's lock.
  struct Slot {
    bool dropped = false;  // its place was given to a newer connection
    bool served = false;   // it has sent a complete request
    std::optional<std::pair<bool, std::uint64_t>> idle;  // its key while it waits for a head
    std::weak_ptr<Session> session;
  };

  explicit Connections(int limit) : limit_(limit) {}

  /// A place for a new connection; null when every place is taken by a connection at work.
  /// `dropped` is told the session whose place it took, to close it.
  std::shared_ptr<Slot> Enter(const std::function<void(std::shared_ptr<Session>)>& dropped) {
    std::shared_ptr<Session> oldest;
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      if (open_ >= limit_) {
        if (idle_.empty()) return nullptr;
        std::shared_ptr<Slot> slot = idle_.begin()->second;
        idle_.erase(idle_.begin());
        slot->idle.reset();
        slot->dropped = true;
        oldest = slot->session.lock();
        --open_;
      }
      ++open_;
    }
    if (oldest) dropped(std::move(oldest));
    return std::make_shared<Slot>();
  }
  /// The connection waits for a request's head from now on; false when its place was given
  /// away meanwhile.
  bool Wait(const std::shared_ptr<Slot>& slot, const std::shared_ptr<Session>& session) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (slot->dropped) return false;
    slot->session = session;
    slot->idle.emplace(slot->served, ++waits_);
    idle_.emplace(*slot->idle, slot);
    return true;
  }
  /// The connection has a request's head (`complete`) or has stopped waiting for one; false
  /// when its place was given away meanwhile.
  bool Stop(Slot& slot, bool complete) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (slot.dropped) return false;
    Forget(slot);
    slot.served = slot.served || complete;
    return true;
  }
  /// The connection is gone.
  void Leave(Slot& slot) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (slot.dropped) return;
    Forget(slot);
    --open_;
  }

 private:
  void Forget(Slot& slot) {
    if (slot.idle) idle_.erase(*slot.idle);
    slot.idle.reset();
  }

  std::mutex mutex_;
  const int limit_;
  int open_ = 0;
  std::uint64_t waits_ = 0;
  /// Waiting connections by (served, when they began to wait): those never served first.
  std::map<std::pair<bool, std::uint64_t>, std::shared_ptr<Slot>> idle_;
};

/// What every session shares: the handler, the limits, the open connections and the way
/// to stop.
struct Shared {
  HttpHandler& handler;
  const HttpLimits& limits;
  asio::io_context& context;
  Connections connections{limits.connections};
};

HttpRequest HeadOf(const http::request<http::vector_body<unsigned char>>& message) {
  HttpRequest head;
  head.method = std::string(message.method_string());
  head.target = std::string(message.target());
  auto field = [&](auto name) {
    auto found = message.find(name);
    return found == message.end() ? std::string() : std::string(found->value());
  };
  // Two Host fields could name two servers: such a request names none.
  if (message.count(http::field::host) == 1) head.host = field(http::field::host);
  head.origin = field(http::field::origin);
  head.cookie = field(http::field::cookie);
  head.tokenHeader = field("X-Drevbank-Token");
  // Sent twice, the field says nothing a browser would say: kept as a value no rule allows.
  if (const std::size_t sites = message.count("Sec-Fetch-Site")) {
    head.fetchSite = sites == 1 ? field("Sec-Fetch-Site") : std::string();
  }
  if (message.count("X-Drevbank-File-Name") > 0) head.fileName = field("X-Drevbank-File-Name");
  return head;
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Shared& shared, std::shared_ptr<Connections::Slot> slot)
      : stream_(std::move(socket)), shared_(shared), slot_(std::move(slot)) {}
  ~Session() { shared_.connections.Leave(*slot_); }

  void Start() {
    // The session's handlers run one at a time, on whichever thread of the pool is free.
    asio::dispatch(stream_.get_executor(),
                   beast::bind_front_handler(&Session::ReadHead, shared_from_this()));
  }

  /// Closes the connection, whose place a newer one took, on the session's own strand.
  void Drop() {
    asio::post(stream_.get_executor(),
               beast::bind_front_handler(&Session::Close, shared_from_this()));
  }

 private:
  void ReadHead() {
    if (!shared_.connections.Wait(slot_, shared_from_this())) return Close();
    parser_.emplace();
    parser_->header_limit(shared_.limits.headLimit);
    // No cap yet, so a long body is not an error of the head: the handler sets it.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(shared_.limits.headTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&Session::OnHead, shared_from_this()));
  }

  void OnHead(beast::error_code error, std::size_t) {
    if (!shared_.connections.Stop(*slot_, !error)) return Close();
    if (error == http::error::header_limit) {
      return Send(shared_.handler.ErrorResponse(
                      431, "the request line and header fields are over " +
                               std::to_string(shared_.limits.headLimit) + " bytes"),
                  true);
    }
    if (error) return Close();  // a timeout, a closed connection or bytes that are not HTTP
    HttpRequest head = HeadOf(parser_->get());
    if (parser_->content_length()) head.contentLength = *parser_->content_length();
    Admission admission = shared_.handler.Admit(head);
    if (admission.refusal) return Send(std::move(*admission.refusal), true);
    const std::uint64_t bodyLimit = admission.bodyLimit;
    bodyLimit_ = bodyLimit;
    admitted_ = std::move(admission.admitted);
    if (head.contentLength && *head.contentLength > bodyLimit) return TooLarge();
    parser_->body_limit(bodyLimit);
    head_ = std::move(head);
    if (parser_->is_done()) return Answer();
    stream_.expires_after(shared_.limits.bodyTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&Session::OnBody, shared_from_this()));
  }

  void OnBody(beast::error_code error, std::size_t) {
    if (error == http::error::body_limit) return TooLarge();
    if (error) return Close();
    Answer();
  }

  /// 413 for a body over the handler's cap; the connection is closed.
  void TooLarge() {
    std::string why = "this request takes no body";
    if (bodyLimit_ > 0) {
      why = "the request body is over " + std::to_string(bodyLimit_) + " bytes";
      if (bodyLimit_ % (1u << 20) == 0) why += " (" + std::to_string(bodyLimit_ >> 20) + " MiB)";
    }
    Send(shared_.handler.ErrorResponse(413, why), true);
  }

  void Answer() {
    head_.body = std::make_shared<std::vector<unsigned char>>(std::move(parser_->get().body()));
    const bool keepAlive = parser_->get().keep_alive();
    parser_.reset();
    HttpResponse response;
    try {
      response = shared_.handler.Handle(head_, admitted_.get());
    } catch (const std::exception& failure) {
      response = shared_.handler.ErrorResponse(500, failure.what());
    }
    head_ = {};
    admitted_.reset();
    Send(std::move(response), !keepAlive);
  }

  void Send(HttpResponse response, bool close) {
    auto message = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(response.status), 11);
    message->set(http::field::server, "drevbank");
    message->set(http::field::content_type, response.contentType);
    message->set(http::field::cache_control, "no-store");
    message->set("X-Content-Type-Options", "nosniff");
    for (const auto& [name, value] : response.headers) message->set(name, value);
    message->body() = std::move(response.body);
    message->keep_alive(!close && !response.quit);
    message->prepare_payload();
    const bool quit = response.quit;
    stream_.expires_after(shared_.limits.writeTimeout);
    http::async_write(
        stream_, *message,
        [self = shared_from_this(), message, close, quit](beast::error_code error, std::size_t) {
          if (quit) self->shared_.context.stop();
          if (error || close || quit) return self->Close();
          self->ReadHead();
        });
  }

  /// Ends the connection. What the client has not sent yet is not read: a request turned
  /// away before its body (by the handler, or for a body over the cap) is answered and closed
  /// without the body being drained, so a client still sending may see the connection reset.
  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  Shared& shared_;
  beast::flat_buffer buffer_{8192};
  std::optional<http::request_parser<http::vector_body<unsigned char>>> parser_;
  HttpRequest head_;
  std::unique_ptr<AdmittedRequest> admitted_;  // what the handler kept of head_
  std::uint64_t bodyLimit_ = 0;
  std::shared_ptr<Connections::Slot> slot_;  // its place among the open connections
};

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(Shared& shared, tcp::acceptor& acceptor) : shared_(shared), acceptor_(acceptor) {}

  void Accept() {
    acceptor_.async_accept(asio::make_strand(shared_.context),
                           beast::bind_front_handler(&Listener::OnAccept, shared_from_this()));
  }

 private:
  void OnAccept(beast::error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted) return;
    if (!error) {
      std::shared_ptr<Connections::Slot> slot =
          shared_.connections.Enter([](std::shared_ptr<Session> oldest) { oldest->Drop(); });
      if (slot == nullptr) {
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<Session>(std::move(socket), shared_, std::move(slot))->Start();
      }
    }
    Accept();
  }

  Shared& shared_;
  tcp::acceptor& acceptor_;
};

}  // namespace

void ServeHttp(std::uint16_t port, HttpHandler& handler, const HttpLimits& limits,
               const std::function<void(std::uint16_t)>& listening) {
  asio::io_context context(limits.threads);
  Shared shared{handler, limits, context};
  tcp::acceptor acceptor(context);
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  beast::error_code error;
  acceptor.open(endpoint.protocol(), error);
  if (!error)
    acceptor.set_option(asio::socket_base::reuse_address(platform::kReuseListeningAddress), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    throw platform::Failure("ListenError", "Unable to listen on 127.0.0.1:" + std::to_string(port) +
                                               ": " + error.message());
  }
  asio::signal_set interrupts(context, SIGINT, SIGTERM);
  interrupts.async_wait([&](beast::error_code, int) { context.stop(); });
  std::make_shared<Listener>(shared, acceptor)->Accept();
  listening(acceptor.local_endpoint().port());

  std::vector<std::thread> pool;
  for (int i = 1; i < limits.threads; ++i) pool.emplace_back([&] { context.run(); });
  context.run();
  for (std::thread& thread : pool) thread.join();
}

}  // namespace serve
