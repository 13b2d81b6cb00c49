// Network addresses: their text forms, name resolution, comparison and the
// LAN test. netadr_t itself is the foundation's (kalib/NetAdr.h).
#pragma once

#include "kalib/NetAdr.h"

// A host, or a host, a ':' and a decimal port (its low 16 bits; no port, or
// one that is no number, is 0). The host is looked up by name or as a dotted
// address; 127.0.0.1 is NA_LOOPBACK, every other address NA_IP. doDNS is
// accepted and not consulted. On failure the address is left untouched.
bool Sys_StringToNetAdr(const char *s, netadr_t *a, bool doDNS);
// "a.b.c.d:port" for NA_IP, "localhost" or "localhost:port" for NA_LOOPBACK,
// "" for other types; one static buffer that the next call overwrites.
const char *Sys_NetAdrToString(const netadr_t a);
// Loopback, or an IP on the network of an entry of the interface table.
bool Sys_IsLANAddress(const netadr_t a);
// Same type and, for NA_IP, the same four bytes; ports are not compared.
bool Sys_CompareNetAdrBase(const netadr_t a, const netadr_t b);
// The interface table becomes the loopback network 127.0.0.0/8 alone.
void Sys_InitNetworking();

// What an IPv4 address in network order is as a netadr_t.
netadr_t Net_AdrFromIP(const unsigned char ip[4], unsigned short port);
