/*
 * Opens one non-blocking UDP socket and moves datagrams through it, translating between netadr_t
 * and the system's sockaddr_in on the way. InitForPort must succeed before packets flow; it stores
 * the descriptor and the address the system reports, and Close resets both. A descriptor of 0
 * marks the closed state, which the packet calls test before they touch the socket.
 */
#include "framework/async/Port.h"

#include <cerrno>
#include <cstring>

#include <net/net_socket.h>

#include "kalib/Str.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"

kaCVar net_ip("net_ip", "localhost", CVAR_SYSTEM, "local IP address");
kaCVar net_port("net_port", "", CVAR_SYSTEM | CVAR_INTEGER, "local IP port number");

namespace {

netadr_t AdrFromSockaddr(const sockaddr_in &in) {
	unsigned char ip[4];
	// s_addr is in network order, so its bytes in memory are a, b, c, d on any host and can be
	// copied unswapped; only the port needs ntohs.
	memcpy(ip, &in.sin_addr.s_addr, 4);
	return Net_AdrFromIP(ip, ntohs(in.sin_port));
}

// A type without a branch here keeps the zeroed address 0.0.0.0.
sockaddr_in SockaddrFromAdr(const netadr_t &a) {
	sockaddr_in in;
	memset(&in, 0, sizeof(in));
	in.sin_family = AF_INET;
	in.sin_port = htons(a.port);
	if (a.type == NA_BROADCAST) {
		in.sin_addr.s_addr = htonl(INADDR_BROADCAST);
	} else if (a.type == NA_IP || a.type == NA_LOOPBACK) {
		memcpy(&in.sin_addr.s_addr, a.ip, 4);
	}
	return in;
}

// The socket's descriptor, or -1 after a failure that has been printed.
int OpenIPSocket(int portNumber) {
	const char *ip = net_ip.GetString();
	common->Printf("Opening IP socket: %s:%i\n", ip[0] ? ip : "localhost", portNumber);

	const int fd = socket_create("kaPort", SOCKET_DOMAIN_INET, SOCKET_TYPE_DATAGRAM, SOCKET_PROTOCOL_UDP);
	if (fd < 0) {
		common->Printf("ERROR: IPSocket: socket: %s", strerror(errno));
		return -1;
	}
	int yes = 1;
	if (!socket_nonblock(fd) || setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof(yes)) != 0) {
		common->Printf("ERROR: IPSocket: setsockopt SO_BROADCAST:%s\n", strerror(errno));
		socket_close(fd);
		return -1;
	}

	netadr_t bindAdr;
	memset(&bindAdr, 0, sizeof(bindAdr));
	bindAdr.type = NA_IP;
	if (ip[0] && kaStr::Icmp(ip, "localhost") != 0 && !Sys_StringToNetAdr(ip, &bindAdr, true)) {
		// never wider than asked: an interface that does not resolve binds nothing
		common->Printf("ERROR: IPSocket: bind: cannot resolve \"%s\"\n", ip);
		socket_close(fd);
		return -1;
	}
	// Set after the lookup, so a port written in net_ip is overridden. Port 0 lets the system
	// choose a free one.
	bindAdr.port = portNumber <= 0 ? 0 : (unsigned short)portNumber;
	sockaddr_in in = SockaddrFromAdr(bindAdr);
	if (bind(fd, reinterpret_cast<const sockaddr *>(&in), sizeof(in)) != 0) {
		common->Printf("ERROR: IPSocket: bind: %s\n", strerror(errno));
		socket_close(fd);
		return -1;
	}
	return fd;
}

}  // namespace

kaPort::kaPort() : netSocket(0) {
	memset(&boundAddress, 0, sizeof(boundAddress));
}

kaPort::~kaPort() {
	Close();
}

bool kaPort::InitForPort(int portNumber) {
	// The old socket goes first, so that the same port number can be bound again; after a failure
	// the object therefore stays closed.
	Close();
	const int fd = OpenIPSocket(portNumber);
	if (fd < 0) {
		return false;
	}
	sockaddr_in in;
	socklen_t length = sizeof(in);
	// Reads back what was really bound: if port 0 was asked for, this is how GetPort learns the
	// number.
	if (getsockname(fd, reinterpret_cast<sockaddr *>(&in), &length) != 0) {
		common->Printf("ERROR: IPSocket: getsockname: %s\n", strerror(errno));
		socket_close(fd);
		return false;
	}
	if (fd == 0) {
		// 0 stands for a closed port
		socket_close(fd);
		return false;
	}
	boundAddress = AdrFromSockaddr(in);
	netSocket = fd;
	return true;
}

void kaPort::Close() {
	if (netSocket) {
		socket_close(netSocket);
		netSocket = 0;
		memset(&boundAddress, 0, sizeof(boundAddress));
	}
}

bool kaPort::GetPacket(netadr_t &from, void *data, int &size, int maxSize) {
	if (!netSocket || maxSize <= 0) {
		return false;
	}
	for (;;) {
		sockaddr_in in;
		socklen_t length = sizeof(in);
		const ssize_t got = recvfrom(netSocket, data, size_t(maxSize), 0, reinterpret_cast<sockaddr *>(&in), &length);
		if (got < 0) {
			// These errors are routine on a non-blocking UDP socket: nothing is waiting, or an
			// earlier send was refused by its target.
			if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNREFUSED) {
				common->DPrintf("kaPort::GetPacket recvfrom(): %s\n", strerror(errno));
			}
			return false;
		}
		from = AdrFromSockaddr(in);
		// With a maxSize of 1400, a datagram of 1399 bytes is delivered and one of 1400 is skipped
		// in favour of the next. An empty datagram counts as received, with size 0.
		if (got >= maxSize) {
			// no datagram of the protocol fills the buffer: this one was cut
			common->DPrintf("kaPort::GetPacket: oversize packet from %s\n", Sys_NetAdrToString(from));
			continue;
		}
		size = int(got);
		return true;
	}
}

void kaPort::SendPacket(const netadr_t to, const void *data, int size) {
	if (to.type == NA_BAD) {
		common->Warning("kaPort::SendPacket: bad address type NA_BAD - ignored");
		return;
	}
	if (!netSocket) {
		return;
	}
	const sockaddr_in in = SockaddrFromAdr(to);
	if (sendto(netSocket, data, size_t(size), 0, reinterpret_cast<const sockaddr *>(&in), sizeof(in)) < 0) {
		// Sys_NetAdrToString yields an empty text for a broadcast address, so that one is written
		// out here.
		const char *where = to.type == NA_BROADCAST ? va("255.255.255.255:%i", to.port) : Sys_NetAdrToString(to);
		common->Printf("kaPort::SendPacket ERROR: to %s: %s\n", where, strerror(errno));
	}
}
