#include "smtp_sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <sys/time.h>

namespace qinghe::test {
namespace {

// Bounds each poll wait in ReadLine and, as SO_RCVTIMEO set in Serve, each blocking socket read:
// 5000 ms becomes a timeval of {5, 0}.
constexpr int kReadLimitMs = 5000;

// One client connection, plain or over TLS.
struct Connection {
  // The accepted socket; Serve closes it after Talk returns, and Connection never does.
  int fd = -1;
  // Null until StartTls runs; once set, ReadLine and Send take the TLS path and the mail is marked
  // as sent over TLS.
  SSL* ssl = nullptr;
  // Bytes received but not yet returned as whole lines.
  std::string buffer;

  ~Connection() {
    if (ssl) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
  }
  // Clearing the buffer drops any plaintext already received, so it is not read as part of the
  // encrypted session. Returns true only when SSL_accept returns 1; on failure ssl stays set and
  // the destructor frees it.
  bool StartTls(SSL_CTX* context) {
    ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    buffer.clear();
    return SSL_accept(ssl) == 1;
  }
};

// Reads one CRLF-ended line (without the CRLF); false when the client is gone or silent.
bool ReadLine(Connection& c, std::string& line) {
  for (;;) {
    // Example: a buffer of "EHLO a\r\nMAIL" yields "EHLO a" and keeps "MAIL" for the next call.
    const std::size_t end = c.buffer.find("\r\n");
    if (end != std::string::npos) {
      line = c.buffer.substr(0, end);
      c.buffer.erase(0, end + 2);
      return true;
    }
    // Bytes SSL has already decrypted are no longer on the socket, so polling the fd would miss
    // them; poll only when SSL holds nothing. A timeout or poll error ends the read.
    if (!c.ssl || SSL_pending(c.ssl) == 0) {
      pollfd p{c.fd, POLLIN, 0};
      if (::poll(&p, 1, kReadLimitMs) <= 0) return false;
    }
    char chunk[4096];
    const int n = c.ssl ? SSL_read(c.ssl, chunk, sizeof chunk)
                        : static_cast<int>(::recv(c.fd, chunk, sizeof chunk, 0));
    // Zero means the peer closed and a negative value means an error; both end the session.
    if (n <= 0) return false;
    c.buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

// Write results are ignored; MSG_NOSIGNAL stops a peer that has gone away from raising SIGPIPE in
// the test process.
void Send(Connection& c, const std::string& text) {
  if (c.ssl) {
    SSL_write(c.ssl, text.data(), static_cast<int>(text.size()));
  } else {
    ::send(c.fd, text.data(), text.size(), MSG_NOSIGNAL);
  }
}

// Maps ASCII a-z only and leaves every other byte as it is, so command matching ignores case.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

// Drops CR, LF and spaces first so that line-wrapped input decodes as one block.
std::string DecodeBase64(const std::string& text) {
  std::string clean;
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != ' ') clean.push_back(c);
  }
  // Every four characters yield at most three bytes: eight characters reserve 6 + 3 = 9 bytes.
  std::string out(clean.size() / 4 * 3 + 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(clean.data()),
                                static_cast<int>(clean.size()));
  // Malformed input yields an empty string.
  if (n < 0) return {};
  out.resize(static_cast<std::size_t>(n));
  // EVP_DecodeBlock keeps the zero bytes that padding stands for.
  std::size_t pad = 0;
  while (pad < clean.size() && clean[clean.size() - 1 - pad] == '=') ++pad;
  // Example: "YQ==" decodes to three bytes, and the two '=' trim that to one byte.
  out.resize(out.size() - pad);
  return out;
}

SmtpSink::SmtpSink(SinkTls tls, const std::string& cert_file, const std::string& key_file)
    : tls_(tls) {
  if (tls_ != SinkTls::kNone) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(context, cert_file.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(context, key_file.c_str(), SSL_FILETYPE_PEM);
    ssl_context_ = context;
  }
  // Binding port 0 lets the kernel choose a free port; getsockname reads it back into port_.
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 8);
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The thread starts last, so Serve sees listener_ and ssl_context_ already set.
  thread_ = std::thread([this] { Serve(); });
}

SmtpSink::~SmtpSink() {
  stop_ = true;
  // The join comes before the close, so Serve never polls a closed descriptor. SSL_CTX_free does
  // nothing when given null, which covers kNone.
  thread_.join();
  ::close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ssl_context_));
}

std::vector<SmtpSink::Mail> SmtpSink::Mails() const {
  // Returns a copy taken under the lock, so the caller can read it while the server thread keeps
  // appending.
  std::lock_guard lock(mutex_);
  return mails_;
}

bool SmtpSink::WaitForMails(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // The predicate is checked before waiting and after each wake. It returns true once count mails
  // exist, or false when limit passes first; a count of 0 returns true at once.
  return changed_.wait_for(lock, limit, [&] { return mails_.size() >= count; });
}

void SmtpSink::Serve() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    // The 100 ms poll rechecks stop_ while no client is connected. Talk runs on this thread, so
    // the next accept waits until the current client is done.
    if (::poll(&p, 1, 100) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Bounds the TLS handshake's blocking reads too.
    timeval limit{kReadLimitMs / 1000, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    Talk(client);
    ::close(client);
  }
}

void SmtpSink::Talk(int fd) {
  Connection c;
  c.fd = fd;
  auto* context = static_cast<SSL_CTX*>(ssl_context_);
  // In implicit mode the handshake comes before the greeting; a failed handshake drops the client.
  if (tls_ == SinkTls::kImplicit && !c.StartTls(context)) return;
  std::string line;
  Mail mail;
  Send(c, "220 127.0.0.1 qinghe test sink\r\n");
  while (!stop_ && ReadLine(c, line)) {
    // The command is the text before the first space, upper-cased: "mail FROM:<a>" becomes "MAIL".
    const std::string command = Upper(line.substr(0, line.find(' ')));
    if (command == "EHLO") {
      // STARTTLS is offered only in that mode and only while the session is still plain.
      const bool offer_tls = tls_ == SinkTls::kStartTls && c.ssl == nullptr;
      Send(c, std::string("250-127.0.0.1\r\n") + (offer_tls ? "250-STARTTLS\r\n" : "") +
                  "250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n");
    } else if (command == "STARTTLS" && tls_ == SinkTls::kStartTls && c.ssl == nullptr) {
      Send(c, "220 Ready to start TLS\r\n");
      if (!c.StartTls(context)) return;
      mail = Mail();  // the session starts over
    } else if (command == "HELO" || command == "NOOP" || command == "RSET") {
      Send(c, "250 OK\r\n");
    } else if (command == "AUTH") {
      // "AUTH PLAIN xyz" gives rest "PLAIN xyz", and the credentials are then "xyz".
      const std::string rest = line.size() > 5 ? line.substr(5) : std::string();
      if (Upper(rest).starts_with("PLAIN")) {
        std::string credentials = rest.size() > 6 ? rest.substr(6) : std::string();
        if (credentials.empty()) {
          // An empty 334 challenge asks for the credentials on the next line.
          Send(c, "334 \r\n");
          if (!ReadLine(c, credentials)) return;
        }
        // When the decoded text has no NUL, find returns npos and npos + 1 wraps to 0, so the
        // whole decoded string is kept.
        const std::string decoded = DecodeBase64(credentials);
        // "authzid\0user\0password": keep "user\0password".
        mail.auth = decoded.substr(decoded.find('\0') + 1);
      } else {
        // Any mechanism other than PLAIN is handled as LOGIN: it asks for the user name unless the
        // AUTH line carried it, then asks for the password.
        std::string user;
        std::string password;
        const std::string initial = rest.size() > 6 ? rest.substr(6) : std::string();
        if (initial.empty()) {
          Send(c, "334 VXNlcm5hbWU6\r\n");
          if (!ReadLine(c, user)) return;
        } else {
          user = initial;
        }
        Send(c, "334 UGFzc3dvcmQ6\r\n");
        if (!ReadLine(c, password)) return;
        mail.auth = DecodeBase64(user) + "\n" + DecodeBase64(password);
      }
      Send(c, "235 Authentication successful\r\n");
    } else if (command == "MAIL") {
      // Keeps everything after the first ':' as sent, brackets and parameters included; with no
      // ':' the whole line is kept.
      mail.mail_from = line.substr(line.find(':') + 1);
      Send(c, "250 OK\r\n");
    } else if (command == "RCPT") {
      mail.recipients.push_back(line.substr(line.find(':') + 1));
      Send(c, "250 OK\r\n");
    } else if (command == "DATA") {
      Send(c, "354 End data with <CR><LF>.<CR><LF>\r\n");
      std::string data;
      for (;;) {
        if (!ReadLine(c, line)) return;
        // A lone "." ends the data. A line such as "..x" loses its first dot and becomes ".x".
        // Each line is rejoined with CRLF, so the data ends with CRLF.
        if (line == ".") break;
        if (line.starts_with("..")) line.erase(0, 1);
        data += line + "\r\n";
      }
      mail.data = std::move(data);
      // TLS is recorded when DATA arrives, so a mail sent after STARTTLS counts as TLS.
      mail.tls = c.ssl != nullptr;
      {
        std::lock_guard lock(mutex_);
        mails_.push_back(mail);
      }
      // The notify comes after the lock is released, so woken waiters can take mutex_ at once.
      changed_.notify_all();
      // Everything else is reset for the next mail in the same connection.
      std::string auth = std::move(mail.auth);
      mail = Mail();
      mail.auth = std::move(auth);  // the login holds for the session
      Send(c, "250 OK queued\r\n");
    } else if (command == "QUIT") {
      Send(c, "221 Bye\r\n");
      // Returning ends the session; Serve then closes the socket.
      return;
    } else {
      Send(c, "502 Command not implemented\r\n");
    }
  }
}

}  // namespace qinghe::test
