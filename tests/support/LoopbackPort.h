// A socket bound to a free port of 127.0.0.1, for the tests that talk to a
// peer of their own on this machine.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace tavro_test {

// The socket (SOCK_STREAM or SOCK_DGRAM) and, in port, the port it holds.
inline int BoundOnLoopback(int type, int &port) {
	const int s = socket(AF_INET, type, 0);
	sockaddr_in adr = {};
	adr.sin_family = AF_INET;
	adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(s, reinterpret_cast<sockaddr *>(&adr), sizeof(adr));
	socklen_t length = sizeof(adr);
	getsockname(s, reinterpret_cast<sockaddr *>(&adr), &length);
	port = ntohs(adr.sin_port);
	return s;
}

}  // namespace tavro_test
