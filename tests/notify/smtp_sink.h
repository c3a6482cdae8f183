#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qinghe::test {

// How the sink speaks TLS: not at all, from the first byte (smtps, port 465 style), or after
// STARTTLS (advertised in the EHLO answer).
enum class SinkTls { kNone, kImplicit, kStartTls };

// A small SMTP server on 127.0.0.1 that accepts every mail and keeps it: enough of RFC 5321
// for libcurl (EHLO, STARTTLS, AUTH PLAIN and LOGIN, MAIL, RCPT, DATA, QUIT). One client at a
// time; every read is bounded, so a stuck client cannot hold a test.
class SmtpSink {
 public:
  struct Mail {
    bool tls = false;  // the mail came over TLS
    std::string mail_from;
    std::vector<std::string> recipients;
    std::string
        auth;  // the decoded credentials: "user\0password" for PLAIN, "user\npassword" for LOGIN
    std::string data;  // the message as sent, dot-stuffing undone
  };

  // TLS modes need a certificate and key (PEM files) for 127.0.0.1.
  explicit SmtpSink(SinkTls tls = SinkTls::kNone, const std::string& cert_file = {},
                    const std::string& key_file = {});
  ~SmtpSink();

  int Port() const { return port_; }
  std::vector<Mail> Mails() const;
  bool WaitForMails(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  void Serve();
  void Talk(int client);

  SinkTls tls_;
  void* ssl_context_ = nullptr;  // SSL_CTX
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Mail> mails_;
  std::thread thread_;
};

// Standard base64 decoding (padding and line breaks allowed); used to read the sink's mails.
std::string DecodeBase64(const std::string& text);

}  // namespace qinghe::test
