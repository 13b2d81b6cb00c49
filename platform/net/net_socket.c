/* Sockets over the platform's BSD interface. */
#define _GNU_SOURCE
#include <net/net_socket.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define SOCKET_DEFAULT_TIMEOUT_MS 5000

static int64_t socket_now_ms(void)
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static int socket_timeout(int timeout_ms)
{
	return timeout_ms > 0 ? timeout_ms : SOCKET_DEFAULT_TIMEOUT_MS;
}

/* Milliseconds left until the deadline, 0 once it passed. */
static int socket_left(int64_t deadline)
{
	int64_t left = deadline - socket_now_ms();
	return left > 0 ? (int)left : 0;
}

static int socket_for(const struct addrinfo *addr)
{
	return socket(addr->ai_family, addr->ai_socktype, addr->ai_protocol);
}

int socket_init(struct addrinfo **result, uint16_t port, const char *host, int type)
{
	struct addrinfo hints;
	char service[8];
	*result = NULL;
	if (type != SOCKET_TYPE_DATAGRAM && type != SOCKET_TYPE_STREAM)
		return -1;
	network_init();
	memset(&hints, 0, sizeof(hints));
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = type == SOCKET_TYPE_STREAM ? SOCK_STREAM : SOCK_DGRAM;
	hints.ai_flags = AI_NUMERICSERV | (host ? 0 : AI_PASSIVE);
	snprintf(service, sizeof(service), "%u", (unsigned)port);
	if (getaddrinfo_retro(host, service, &hints, result) != 0 || !*result)
	{
		*result = NULL;
		return -1;
	}
	return socket_for(*result);
}

int socket_next(struct addrinfo **addr)
{
	if (!*addr)
		return -1;
	*addr = (*addr)->ai_next;
	if (!*addr)
		return -1;
	return socket_for(*addr);
}

int socket_create(const char *name, enum socket_domain domain, enum socket_type type,
	enum socket_protocol protocol)
{
	int sock_type, proto;
	(void)name;
	if (domain != SOCKET_DOMAIN_INET)
		return -1;
	switch (type)
	{
		case SOCKET_TYPE_DATAGRAM: sock_type = SOCK_DGRAM; break;
		case SOCKET_TYPE_STREAM: sock_type = SOCK_STREAM; break;
		default: return -1;
	}
	switch (protocol)
	{
		case SOCKET_PROTOCOL_TCP: proto = IPPROTO_TCP; break;
		case SOCKET_PROTOCOL_UDP: proto = IPPROTO_UDP; break;
		default: proto = 0; break;
	}
	return socket(AF_INET, sock_type, proto);
}

bool socket_set_target(struct sockaddr_in *address, const struct socket_target *target)
{
	memset(address, 0, sizeof(*address));
	if (target->domain != SOCKET_DOMAIN_INET || !target->server)
		return false;
	address->sin_family = AF_INET;
	address->sin_port = htons((uint16_t)target->port);
	return inet_pton(AF_INET, target->server, &address->sin_addr) == 1;
}

bool socket_nonblock(int fd)
{
	return socket_set_block(fd, false);
}

bool socket_set_block(int fd, bool block)
{
	int flags = fcntl(fd, F_GETFL, 0);
	if (flags < 0)
		return false;
	flags = block ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
	return fcntl(fd, F_SETFL, flags) == 0;
}

int socket_close(int fd)
{
	return close(fd);
}

int socket_select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *errorfds, struct timeval *timeout)
{
	return select(nfds, readfds, writefds, errorfds, timeout);
}

int socket_poll(struct pollfd *fds, unsigned nfds, int timeout)
{
	return poll(fds, (nfds_t)nfds, timeout);
}

bool socket_bind(int fd, const struct addrinfo *addr)
{
	int yes = 1;
	if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) != 0)
		return false;
	return bind(fd, addr->ai_addr, addr->ai_addrlen) == 0;
}

int socket_connect(int fd, const struct addrinfo *addr)
{
	return connect(fd, addr->ai_addr, addr->ai_addrlen);
}

int socket_connect_begin(int fd, const struct addrinfo *addr)
{
	if (!socket_nonblock(fd))
		return -1;
	if (connect(fd, addr->ai_addr, addr->ai_addrlen) == 0)
		return 1;
	return errno == EINPROGRESS || errno == EAGAIN ? 0 : -1;
}

int socket_connect_step(int fd)
{
	int error = 0;
	socklen_t len = sizeof(error);
	/* a failed connect shows as an error condition, which socket_wait refuses */
	struct pollfd p;
	p.fd = fd;
	p.events = POLLOUT;
	p.revents = 0;
	if (poll(&p, 1, 0) < 0)
		return -1;
	if (!(p.revents & (POLLOUT | POLLERR | POLLHUP)))
		return 0;
	if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
		return -1;
	if (error != 0)
	{
		errno = error;
		return -1;
	}
	return 1;
}

bool socket_connect_with_timeout(int fd, const struct addrinfo *addr, int timeout_ms)
{
	int64_t deadline = socket_now_ms() + socket_timeout(timeout_ms);
	int state = socket_connect_begin(fd, addr);
	while (state == 0)
	{
		struct pollfd p;
		int left = socket_left(deadline);
		if (left == 0)
		{
			errno = ETIMEDOUT;
			return false;
		}
		p.fd = fd;
		p.events = POLLOUT;
		p.revents = 0;
		if (poll(&p, 1, left) < 0 && errno != EINTR)
			return false;
		state = socket_connect_step(fd);
	}
	return state == 1;
}

bool socket_wait(int fd, bool *rd, bool *wr, int timeout_ms)
{
	struct pollfd p;
	int n;
	p.fd = fd;
	p.events = (short)((*rd ? POLLIN : 0) | (*wr ? POLLOUT : 0));
	p.revents = 0;
	do
		n = poll(&p, 1, timeout_ms);
	while (n < 0 && errno == EINTR);
	*rd = false;
	*wr = false;
	if (n < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
		return false;
	*rd = (p.revents & POLLIN) != 0;
	*wr = (p.revents & POLLOUT) != 0;
	return true;
}

ssize_t socket_receive_all_nonblocking(int fd, bool *error, void *data, size_t size)
{
	ssize_t got;
	if (size == 0)
		return 0;
	do
		got = recv(fd, data, size, 0);
	while (got < 0 && errno == EINTR);
	if (got > 0)
		return got;
	if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
		return 0;
	/* 0 bytes from a stream: the peer closed it */
	*error = true;
	return -1;
}

/* Waits for the socket to become readable (rd) or writable; -1 for ever.
 * False on an error or once the deadline passed. */
static bool socket_wait_for(int fd, bool readable, int timeout_ms)
{
	bool rd = readable, wr = !readable;
	if (!socket_wait(fd, &rd, &wr, timeout_ms))
		return false;
	if (!rd && !wr)
	{
		errno = ETIMEDOUT;
		return false;
	}
	return true;
}

/* After a receive or send that moved nothing: false to give up, true to try
 * again once the socket is ready (deadline 0 waits for ever). */
static bool socket_retry(int fd, bool receiving, int64_t deadline)
{
	if (errno == EINTR)
		return true;
	if (errno != EAGAIN && errno != EWOULDBLOCK)
		return false;
	if (deadline != 0 && socket_left(deadline) == 0)
	{
		errno = ETIMEDOUT;
		return false;
	}
	return socket_wait_for(fd, receiving, deadline != 0 ? socket_left(deadline) : -1);
}

static bool socket_receive_until(int fd, uint8_t *data, size_t size, int64_t deadline)
{
	size_t done = 0;
	while (done < size)
	{
		ssize_t got = recv(fd, data + done, size - done, 0);
		if (got > 0)
			done += (size_t)got;
		else if (got == 0 || !socket_retry(fd, true, deadline))
			return false;
	}
	return true;
}

bool socket_receive_all_blocking(int fd, void *data, size_t size)
{
	return socket_receive_until(fd, (uint8_t *)data, size, 0);
}

bool socket_receive_all_blocking_with_timeout(int fd, void *data, size_t size, int timeout_ms)
{
	return socket_receive_until(fd, (uint8_t *)data, size, socket_now_ms() + socket_timeout(timeout_ms));
}

static bool socket_send_until(int fd, const uint8_t *data, size_t size, bool no_signal, int64_t deadline)
{
	int flags = no_signal ? MSG_NOSIGNAL : 0;
	size_t done = 0;
	while (done < size)
	{
		ssize_t sent = send(fd, data + done, size - done, flags);
		if (sent >= 0)
			done += (size_t)sent;
		else if (!socket_retry(fd, false, deadline))
			return false;
	}
	return true;
}

bool socket_send_all_blocking(int fd, const void *data, size_t size, bool no_signal)
{
	return socket_send_until(fd, (const uint8_t *)data, size, no_signal, 0);
}

bool socket_send_all_blocking_with_timeout(int fd, const void *data, size_t size, int timeout_ms,
	bool no_signal)
{
	return socket_send_until(fd, (const uint8_t *)data, size, no_signal,
		socket_now_ms() + socket_timeout(timeout_ms));
}

ssize_t socket_send_all_nonblocking(int fd, const void *data, size_t size, bool no_signal)
{
	const uint8_t *bytes = (const uint8_t *)data;
	int flags = no_signal ? MSG_NOSIGNAL : 0;
	size_t done = 0;
	while (done < size)
	{
		ssize_t sent = send(fd, bytes + done, size - done, flags);
		if (sent > 0)
		{
			done += (size_t)sent;
			continue;
		}
		if (sent < 0 && errno == EINTR)
			continue;
		if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			break;
		if (sent < 0)
			return -1;
		break;
	}
	return (ssize_t)done;
}
