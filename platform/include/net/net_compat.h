/* The process's network start-up and the platform's name lookup, with the
 * address classifications the engine uses. C sources that include this
 * header define _GNU_SOURCE (or _POSIX_C_SOURCE 200112L) first, so that the
 * lookup records are declared. */
#ifndef TAVRO_NET_NET_COMPAT_H
#define TAVRO_NET_NET_COMPAT_H

#include <stdbool.h>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Once per process: ignores SIGPIPE, so that a write to a closed stream is an
 * error return and not the end of the process. Later calls do nothing.
 * Always true. */
bool network_init(void);

/* The platform's getaddrinfo, freeaddrinfo and getnameinfo. */
int getaddrinfo_retro(const char *node, const char *service, const struct addrinfo *hints,
	struct addrinfo **res);
void freeaddrinfo_retro(struct addrinfo *res);
int getnameinfo_retro(const struct sockaddr *addr, socklen_t addrlen, char *host, socklen_t hostlen,
	char *serv, socklen_t servlen, int flags);

/* True for an IPv4 address. An IPv6 address of the form ::ffff:a.b.c.d is
 * rewritten in place to the IPv4 address a.b.c.d with the same port (the rest
 * of the record zeroed) and gives true; any other address gives false. */
bool addr_6to4(struct sockaddr_storage *addr);

/* The private ranges 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16. */
bool ipv4_is_lan_address(const struct sockaddr_in *addr);
/* The carrier-grade NAT range 100.64.0.0/10. */
bool ipv4_is_cgnat_address(const struct sockaddr_in *addr);

#ifdef __cplusplus
}
#endif

#endif
