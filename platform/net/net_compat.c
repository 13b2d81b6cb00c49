/* Network start-up, name lookup and address classes. */
#define _GNU_SOURCE
#include <net/net_compat.h>

#include <signal.h>
#include <string.h>

static bool network_inited = false;

bool network_init(void)
{
	if (network_inited)
		return true;
	signal(SIGPIPE, SIG_IGN);
	network_inited = true;
	return true;
}

int getaddrinfo_retro(const char *node, const char *service, const struct addrinfo *hints,
	struct addrinfo **res)
{
	return getaddrinfo(node, service, hints, res);
}

void freeaddrinfo_retro(struct addrinfo *res)
{
	if (res)
		freeaddrinfo(res);
}

int getnameinfo_retro(const struct sockaddr *addr, socklen_t addrlen, char *host, socklen_t hostlen,
	char *serv, socklen_t servlen, int flags)
{
	return getnameinfo(addr, addrlen, host, hostlen, serv, servlen, flags);
}

bool addr_6to4(struct sockaddr_storage *addr)
{
	struct sockaddr_in6 in6;
	struct sockaddr_in in4;
	if (addr->ss_family == AF_INET)
		return true;
	if (addr->ss_family != AF_INET6)
		return false;
	memcpy(&in6, addr, sizeof(in6));
	if (!IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr))
		return false;
	memset(&in4, 0, sizeof(in4));
	in4.sin_family = AF_INET;
	in4.sin_port = in6.sin6_port;
	/* the IPv4 address is the last four bytes of the mapped form */
	memcpy(&in4.sin_addr, &in6.sin6_addr.s6_addr[12], 4);
	memset(addr, 0, sizeof(*addr));
	memcpy(addr, &in4, sizeof(in4));
	return true;
}

bool ipv4_is_lan_address(const struct sockaddr_in *addr)
{
	uint32_t ip = ntohl(addr->sin_addr.s_addr);
	return (ip & 0xFF000000u) == 0x0A000000u     /* 10.0.0.0/8 */
		|| (ip & 0xFFF00000u) == 0xAC100000u  /* 172.16.0.0/12 */
		|| (ip & 0xFFFF0000u) == 0xC0A80000u; /* 192.168.0.0/16 */
}

bool ipv4_is_cgnat_address(const struct sockaddr_in *addr)
{
	uint32_t ip = ntohl(addr->sin_addr.s_addr);
	return (ip & 0xFFC00000u) == 0x64400000u; /* 100.64.0.0/10 */
}
