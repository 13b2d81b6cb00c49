// kaPort: the non-blocking IPv4 UDP socket through which the client, the
// server and the server browser send and receive every datagram. There is no
// loopback queue inside the process: a client and a server of one process
// talk through the operating system's sockets too.
#pragma once

#include "framework/async/NetAddress.h"

class kaCVar;
extern kaCVar net_ip;    // the interface to bind; "localhost" or empty is every interface
extern kaCVar net_port;  // the server's port

class kaPort {
public:
	kaPort();
	virtual ~kaPort();

	// Binds to port (-1 or 0: any free port) on the interface net_ip names,
	// without address reuse, so that a port held by another server makes the
	// caller try the next one. False, with the reason printed, and closed on
	// any failure.
	bool InitForPort(int portNumber);
	int GetPort() const { return boundAddress.port; }
	netadr_t GetAdr() const { return boundAddress; }
	void Close();

	// One waiting datagram without blocking: its sender and size, false when
	// none is waiting (or the port is closed). A datagram that fills the
	// whole buffer may have been cut and is dropped.
	bool GetPacket(netadr_t &from, void *data, int &size, int maxSize);
	void SendPacket(const netadr_t to, const void *data, int size);

private:
	netadr_t boundAddress;  // as the system reports it; all zero while closed
	int netSocket;          // 0 while closed
};
