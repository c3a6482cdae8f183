#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "sim_context.h"
#include "sim_options.h"
#include "tls_cert.h"

namespace qinghe::sim {

// The simulated marketplace: one HTTP(S) server on 127.0.0.1 answering every path the
// program uses, plus the /__sim/ control endpoints.
class SimServer {
 public:
  explicit SimServer(const SimOptions& options);
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Binds 127.0.0.1 and builds the data set (whose addresses name the bound port).
  bool Start(std::string* error);
  int port() const { return port_; }
  const SimContext& context() const { return ctx_; }
  // The certificate (PEM) clients must trust with --tls; empty without it.
  const std::string& cert_pem() const { return tls_.cert_pem; }
  // Serves until Stop(); returns false when the server could not listen.
  bool Run();
  // Stops a running server. A stop that arrives before Run() has started listening waits
  // (up to ten seconds) until it has, so an early end of stdin is not lost.
  void Stop();

 private:
  void Handle(const httplib::Request& req, httplib::Response& res);

  SimOptions options_;
  TlsIdentity tls_;
  std::unique_ptr<httplib::Server> server_;
  SimContext ctx_;
  int port_ = -1;
};

RequestKind ClassifyPath(const std::string& path);

}  // namespace qinghe::sim
