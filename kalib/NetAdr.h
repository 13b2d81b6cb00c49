// A network address as the bit messages and the network layer pass it.
#pragma once

// What kind of address a netadr_t holds.
enum netadrtype_t {
	NA_BAD = 0,        // no address
	NA_LOOPBACK = 1,   // 127.0.0.1
	NA_BROADCAST = 2,  // 255.255.255.255, built only by a sender
	NA_IP = 3,
};

// A network address, passed by value.
struct netadr_t {
	netadrtype_t type;
	unsigned char ip[4];  // network order: ip[0] is the first number of the dotted form
	unsigned short port;  // host order; 0 when no port was given
};
