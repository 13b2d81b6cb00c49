/* Sockets: creation from a resolved address, blocking modes, connects with
 * and without a deadline, and whole-buffer sends and receives. Every call
 * returns false, 0 or -1 on failure with errno telling why, and nothing
 * throws. Deadlines run on the monotonic clock; a deadline of 0 or less is
 * 5000 ms. C sources define _GNU_SOURCE before including this header. */
#ifndef TAVRO_NET_NET_SOCKET_H
#define TAVRO_NET_NET_SOCKET_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <poll.h>
#include <sys/select.h>
#include <sys/types.h>

#include <net/net_compat.h>

#ifdef __cplusplus
extern "C" {
#endif

enum socket_domain
{
	SOCKET_DOMAIN_INET = 0
};

enum socket_type
{
	SOCKET_TYPE_DATAGRAM = 0,
	SOCKET_TYPE_STREAM = 1
};

enum socket_protocol
{
	SOCKET_PROTOCOL_NONE = 0,
	SOCKET_PROTOCOL_TCP = 1,
	SOCKET_PROTOCOL_UDP = 2
};

/* Where socket_set_target points an address. */
struct socket_target
{
	unsigned port;
	const char *server;  /* a numeric IPv4 address */
	enum socket_domain domain;
};

/* Calls network_init, resolves host (NULL: a passive address for binding)
 * with port as a numeric service, any address family, and returns a socket
 * for the first result; -1 when the lookup failed (*result NULL) or the
 * socket could not be made. type is a socket_type; any other value gives -1.
 * *result is the caller's to free with freeaddrinfo_retro. */
int socket_init(struct addrinfo **result, uint16_t port, const char *host, int type);
/* Steps *addr to the next result and returns a socket for it; -1 at the end
 * (*addr NULL). The caller keeps the list's head to free it. */
int socket_next(struct addrinfo **addr);

/* A socket of the domain, type and protocol; name only labels the caller. */
int socket_create(const char *name, enum socket_domain domain, enum socket_type type,
	enum socket_protocol protocol);
/* An IPv4 address from the target; false when the domain is not IPv4 or the
 * server text is not a numeric address. */
bool socket_set_target(struct sockaddr_in *address, const struct socket_target *target);

bool socket_nonblock(int fd);
/* block clears the non-blocking flag, !block sets it. */
bool socket_set_block(int fd, bool block);

int socket_close(int fd);
int socket_select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *errorfds, struct timeval *timeout);
int socket_poll(struct pollfd *fds, unsigned nfds, int timeout);

/* Enables address reuse, then binds. */
bool socket_bind(int fd, const struct addrinfo *addr);
int socket_connect(int fd, const struct addrinfo *addr);
/* Makes fd non-blocking and starts a connect: 1 connected at once, 0 in
 * progress, -1 failed. */
int socket_connect_begin(int fd, const struct addrinfo *addr);
/* A connect in progress, looked at without waiting: 1 done, 0 not yet, -1
 * failed (errno holds the socket's error). */
int socket_connect_step(int fd);
/* A non-blocking connect that waits up to timeout_ms; on time-out errno is
 * ETIMEDOUT. The socket stays non-blocking. */
bool socket_connect_with_timeout(int fd, const struct addrinfo *addr, int timeout_ms);

/* Waits up to timeout_ms (negative: for ever) for what *rd and *wr ask, and
 * reports in them what is ready; false on a poll error or when the socket
 * reports an error, a hang-up or an invalid descriptor. */
bool socket_wait(int fd, bool *rd, bool *wr, int timeout_ms);

/* One receive: the bytes received, 0 when it would block, -1 with *error set
 * on an error or a closed connection. */
ssize_t socket_receive_all_nonblocking(int fd, bool *error, void *data, size_t size);
/* Receives until size bytes arrived; false on a closed connection or an
 * error other than would-block (which waits for the socket). */
bool socket_receive_all_blocking(int fd, void *data, size_t size);
/* The same, giving up once timeout_ms passed since the call began. */
bool socket_receive_all_blocking_with_timeout(int fd, void *data, size_t size, int timeout_ms);
/* Sends until all bytes are out (no SIGPIPE with no_signal); a send that
 * would block waits for the socket; other errors give false. */
bool socket_send_all_blocking(int fd, const void *data, size_t size, bool no_signal);
bool socket_send_all_blocking_with_timeout(int fd, const void *data, size_t size, int timeout_ms,
	bool no_signal);
/* Sends until done or until it would block: the bytes sent, -1 on another error. */
ssize_t socket_send_all_nonblocking(int fd, const void *data, size_t size, bool no_signal);

#ifdef __cplusplus
}
#endif

#endif
