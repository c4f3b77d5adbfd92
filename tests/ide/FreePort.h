// A loopback port that nobody listens on now, for a test's own link.
#pragma once

#include <cstdint>

#include "base/Net.h"

namespace ide::test {

inline uint16_t freePort() {
  base::net::Server probe;
  base::net::ServerOptions options;
  if (!probe.start(options, [](const base::net::ConnectionPtr&) {})) return 0;
  const uint16_t port = probe.port();
  probe.stop();
  return port;
}

}  // namespace ide::test
