/*
 * Makes one TCP connection at a time and moves bytes over it. Init resolves, connects and only
 * then switches the socket to non-blocking, so it can stall its caller while Read and Write return
 * at once. Both need a successful Init first.
 */
#include "framework/async/TCP.h"

#include <cerrno>
#include <cstring>

#include <net/net_socket.h>

#include "kalib/services/Common.h"

kaTCP::kaTCP() : fd(0) {
	memset(&address, 0, sizeof(address));
}

kaTCP::~kaTCP() {
	Close();
}

bool kaTCP::Init(const char *host, short port) {
	if (!Sys_StringToNetAdr(host, &address, true)) {
		common->Printf("Couldn't resolve server name \"%s\"\n", host);
		return false;
	}
	address.type = NA_IP;
	// A port in the host text takes precedence over the argument.
	if (!address.port) {
		address.port = (unsigned short)port;
	}
	common->Printf("\"%s\" resolved to %i.%i.%i.%i:%i\n", host, address.ip[0], address.ip[1], address.ip[2],
		address.ip[3], address.port);
	if (fd) {
		common->Warning("kaTCP::Init: already initialized?\n");
	}
	const int s = socket_create("kaTCP", SOCKET_DOMAIN_INET, SOCKET_TYPE_STREAM, SOCKET_PROTOCOL_TCP);
	if (s < 0) {
		common->Printf("ERROR: kaTCP::Init: socket: %s\n", strerror(errno));
		return false;
	}
	sockaddr_in in;
	memset(&in, 0, sizeof(in));
	in.sin_family = AF_INET;
	in.sin_port = htons(address.port);
	memcpy(&in.sin_addr.s_addr, address.ip, 4);
	if (connect(s, reinterpret_cast<const sockaddr *>(&in), sizeof(in)) != 0) {
		common->Printf("ERROR: kaTCP::Init: connect: %s\n", strerror(errno));
		socket_close(s);
		return false;
	}
	socket_nonblock(s);
	// An earlier connection is closed only after the new one stands, so a failed attempt leaves
	// its socket open.
	Close();
	fd = s;
	common->DPrintf("Opened TCP connection\n");
	return true;
}

void kaTCP::Close() {
	if (fd) {
		socket_close(fd);
	}
	fd = 0;
}

int kaTCP::Read(void *data, int size) {
	if (!fd) {
		common->Printf("kaTCP::Read: not initialized\n");
		return -1;
	}
	ssize_t got;
	do {
		got = recv(fd, data, size_t(size), 0);
	} while (got < 0 && errno == EINTR);
	if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
		return 0;
	}
	// For a stream, 0 bytes means that the peer has closed its side.
	if (got == 0) {
		common->DPrintf("kaTCP::Read: read 0 bytes - assume connection closed\n");
		return -1;
	}
	if (got < 0) {
		common->Printf("ERROR: kaTCP::Read: %s\n", strerror(errno));
		Close();
		return -1;
	}
	return int(got);
}

int kaTCP::Write(const void *data, int size) {
	if (!fd) {
		common->Printf("kaTCP::Write: not initialized\n");
		return -1;
	}
	ssize_t sent;
	do {
		// MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, which by
		// default ends the process. The count sent may be below size, and the caller must send the
		// rest.
		sent = send(fd, data, size_t(size), MSG_NOSIGNAL);
	} while (sent < 0 && errno == EINTR);
	if (sent < 0) {
		common->Printf("ERROR: kaTCP::Write: %s\n", strerror(errno));
		Close();
		return -1;
	}
	return int(sent);
}
