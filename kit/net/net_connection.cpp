#include "net/net_connection.h"

#include "net/tcp_socket.h"

namespace Halvex {

NetConnection::NetConnection(TcpSocket* socket, Tool* tool) : reader(tool), socket_(socket) {}

NetConnection::~NetConnection() { tcpClose(socket_); }

void NetConnection::release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int64_t NetConnection::handle() const { return tcpHandleOf(socket_); }

}  // namespace Halvex
