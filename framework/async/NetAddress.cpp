/*
 * Converts IPv4 addresses between text and netadr_t, compares them and tells whether one is local.
 * Addresses parsed from text or built from four bytes go through Net_AdrFromIP, which settles
 * their type, and the comparisons go by that type. Sys_InitNetworking fills the interface table
 * that Sys_IsLANAddress searches; until then only loopback addresses count as local.
 */
#include "framework/async/NetAddress.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <net/net_compat.h>

#include "kalib/services/Common.h"

namespace {

struct netInterface_t {
	uint32_t ip;    // host order
	uint32_t mask;  // host order
};

const int MAX_INTERFACES = 32;
netInterface_t netInterfaces[MAX_INTERFACES];
int numInterfaces = 0;

uint32_t HostOrderIP(const netadr_t &a) {
	return (uint32_t(a.ip[0]) << 24) | (uint32_t(a.ip[1]) << 16) | (uint32_t(a.ip[2]) << 8) | uint32_t(a.ip[3]);
}

// The port text's low 16 bits, 0 when it holds no number or overflows.
unsigned short ParsePort(const char *text) {
	char *end = nullptr;
	errno = 0;
	const long value = strtol(text, &end, 10);
	if (end == text || errno == ERANGE || errno == EINVAL) {
		return 0;
	}
	return (unsigned short)(value & 0xFFFF);
}

}  // namespace

netadr_t Net_AdrFromIP(const unsigned char ip[4], unsigned short port) {
	netadr_t a;
	memcpy(a.ip, ip, 4);
	a.port = port;
	a.type = ip[0] == 127 && ip[1] == 0 && ip[2] == 0 && ip[3] == 1 ? NA_LOOPBACK : NA_IP;
	return a;
}

bool Sys_StringToNetAdr(const char *s, netadr_t *a, bool) {
	char host[256];
	// A null s becomes an empty host, and the copy lets the colon be overwritten.
	snprintf(host, sizeof(host), "%s", s ? s : "");
	unsigned short port = 0;
	char *colon = strchr(host, ':');
	if (colon) {
		*colon = '\0';
		port = ParsePort(colon + 1);
	}

	addrinfo hints;
	memset(&hints, 0, sizeof(hints));
	hints.ai_family = AF_INET;
	hints.ai_socktype = SOCK_DGRAM;
	addrinfo *result = nullptr;
	if (getaddrinfo_retro(host, nullptr, &hints, &result) != 0 || !result) {
		return false;
	}
	sockaddr_in in;
	memcpy(&in, result->ai_addr, sizeof(in));
	freeaddrinfo_retro(result);
	unsigned char ip[4];
	// The address is in network order, so its bytes already stand as written in the text.
	memcpy(ip, &in.sin_addr.s_addr, 4);
	*a = Net_AdrFromIP(ip, port);
	return true;
}

const char *Sys_NetAdrToString(const netadr_t a) {
	// Shared by all calls: the next one overwrites the text returned before.
	static char text[64];
	switch (a.type) {
		case NA_IP:
			snprintf(text, sizeof(text), "%i.%i.%i.%i:%i", a.ip[0], a.ip[1], a.ip[2], a.ip[3], a.port);
			break;
		case NA_LOOPBACK:
			if (a.port == 0) {
				snprintf(text, sizeof(text), "localhost");
			} else {
				snprintf(text, sizeof(text), "localhost:%i", a.port);
			}
			break;
		default: text[0] = '\0'; break;
	}
	return text;
}

bool Sys_IsLANAddress(const netadr_t a) {
	if (a.type == NA_LOOPBACK) {
		return true;
	}
	if (a.type != NA_IP) {
		return false;
	}
	const uint32_t ip = HostOrderIP(a);
	for (int i = 0; i < numInterfaces; i++) {
		// Equal network bits cancel out, leaving 0 under the mask.
		if (((ip ^ netInterfaces[i].ip) & netInterfaces[i].mask) == 0) {
			return true;
		}
	}
	return false;
}

bool Sys_CompareNetAdrBase(const netadr_t a, const netadr_t b) {
	if (a.type != b.type) {
		return false;
	}
	// Ports play no part, so any two loopback addresses are equal.
	if (a.type == NA_LOOPBACK) {
		return true;
	}
	if (a.type == NA_IP) {
		return memcmp(a.ip, b.ip, 4) == 0;
	}
	common->Printf("Sys_CompareNetAdrBase: bad address type\n");
	return false;
}

void Sys_InitNetworking() {
	netInterfaces[0].ip = 0x7F000001u;
	// The mask covers the first byte, which makes all of 127.x.x.x local.
	netInterfaces[0].mask = 0xFF000000u;
	numInterfaces = 1;
	common->Printf("Sys_InitNetworking: adding loopback interface\n");
}
