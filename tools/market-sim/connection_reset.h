#pragma once

namespace qinghe::sim {

// Aborts the TCP connection between the simulator's local_port and the client's remote_port
// with a reset (RST) instead of an answer. The socket's descriptor is replaced by an
// unconnected one, so the server thread that owns it fails its write harmlessly and no other
// connection can ever receive the number. Returns false when no such connection was found.
bool ResetConnection(int local_port, int remote_port);

}  // namespace qinghe::sim
