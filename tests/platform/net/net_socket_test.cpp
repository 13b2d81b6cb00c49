// The socket layer on loopback: address classes, resolution into sockets,
// connects with deadlines, and whole-buffer sends and receives.
#include <cerrno>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <net/net_compat.h>
#include <net/net_socket.h>

namespace {

sockaddr_in V4(const char *text) {
	sockaddr_in in;
	// Clears the port and padding as well, so callers get port 0. The text must be a valid dotted
	// address, as the result of inet_pton is not looked at.
	memset(&in, 0, sizeof(in));
	in.sin_family = AF_INET;
	inet_pton(AF_INET, text, &in.sin_addr);
	return in;
}

TEST(NetCompat, AddressClasses) {
	struct Case {
		const char *ip;
		bool lan;
		bool cgnat;
	};
	const Case cases[] = {
		{"10.0.0.1", true, false},       {"10.255.255.255", true, false}, {"11.0.0.1", false, false},
		{"172.16.0.1", true, false},     {"172.31.255.255", true, false}, {"172.32.0.1", false, false},
		{"172.15.255.255", false, false}, {"192.168.0.1", true, false},   {"192.169.0.1", false, false},
		{"100.64.0.1", false, true},     {"100.127.255.255", false, true}, {"100.128.0.1", false, false},
		{"100.63.255.255", false, false}, {"127.0.0.1", false, false},
	};
	for (const Case &c : cases) {
		const sockaddr_in in = V4(c.ip);
		EXPECT_EQ(ipv4_is_lan_address(&in), c.lan) << c.ip;
		EXPECT_EQ(ipv4_is_cgnat_address(&in), c.cgnat) << c.ip;
	}
}

TEST(NetCompat, MappedIPv6BecomesIPv4) {
	sockaddr_storage storage;
	memset(&storage, 0xAB, sizeof(storage));
	sockaddr_in6 in6;
	memset(&in6, 0, sizeof(in6));
	in6.sin6_family = AF_INET6;
	in6.sin6_port = htons(27666);
	inet_pton(AF_INET6, "::ffff:10.1.2.3", &in6.sin6_addr);
	memcpy(&storage, &in6, sizeof(in6));
	// The conversion happens in place: the same storage holds a sockaddr_in afterwards, with the
	// port carried over in network order.
	ASSERT_TRUE(addr_6to4(&storage));
	sockaddr_in in;
	memcpy(&in, &storage, sizeof(in));
	EXPECT_EQ(in.sin_family, AF_INET);
	EXPECT_EQ(ntohs(in.sin_port), 27666);
	char text[32];
	EXPECT_STREQ(inet_ntop(AF_INET, &in.sin_addr, text, sizeof(text)), "10.1.2.3");
	EXPECT_EQ(reinterpret_cast<const unsigned char *>(&storage)[sizeof(in)], 0);

	inet_pton(AF_INET6, "2001:db8::1", &in6.sin6_addr);
	memcpy(&storage, &in6, sizeof(in6));
	// An address outside the mapped range has no IPv4 form and is refused, while storage that
	// already holds IPv4, as below, counts as success.
	EXPECT_FALSE(addr_6to4(&storage));
	const sockaddr_in v4 = V4("10.0.0.1");
	memcpy(&storage, &v4, sizeof(v4));
	EXPECT_TRUE(addr_6to4(&storage));
	EXPECT_TRUE(network_init());
	// A second call must succeed too, so callers need not track whether the network is already up.
	EXPECT_TRUE(network_init());
}

TEST(NetSocket, CreateAndTarget) {
	// Values outside the enums give -1 and no descriptor, so there is nothing to close.
	EXPECT_EQ(socket_create("t", SOCKET_DOMAIN_INET, socket_type(7), SOCKET_PROTOCOL_NONE), -1);
	EXPECT_EQ(socket_create("t", socket_domain(3), SOCKET_TYPE_STREAM, SOCKET_PROTOCOL_NONE), -1);
	const int fd = socket_create("t", SOCKET_DOMAIN_INET, SOCKET_TYPE_DATAGRAM, SOCKET_PROTOCOL_UDP);
	ASSERT_GE(fd, 0);
	EXPECT_TRUE(socket_nonblock(fd));
	char byte;
	// Nothing was sent to this socket, so a blocking one would wait here forever. This has to come
	// before socket_set_block turns blocking back on.
	EXPECT_EQ(recv(fd, &byte, 1, 0), -1);
	EXPECT_EQ(errno, EAGAIN);
	EXPECT_TRUE(socket_set_block(fd, true));
	socket_close(fd);

	sockaddr_in in;
	socket_target target = {27666, "127.0.0.1", SOCKET_DOMAIN_INET};
	ASSERT_TRUE(socket_set_target(&in, &target));
	EXPECT_EQ(ntohs(in.sin_port), 27666);
	EXPECT_EQ(ntohl(in.sin_addr.s_addr), 0x7F000001u);
	// Only numeric addresses are taken; a host name is refused, not looked up.
	target.server = "localhost";
	EXPECT_FALSE(socket_set_target(&in, &target));
	// A junk pointer that is not null shows that a failed socket_init overwrites it, so a caller
	// is never left with a stray list to free.
	addrinfo *result = reinterpret_cast<addrinfo *>(1);
	EXPECT_EQ(socket_init(&result, 1, "127.0.0.1", 2), -1);
	EXPECT_EQ(result, nullptr);
}

// A listening stream socket on 127.0.0.1 and a connected pair through it.
class StreamPair : public ::testing::Test {
protected:
	void SetUp() override {
		// Port 0 lets the kernel pick a free port, which getsockname reads back below, so the
		// tests do not depend on a fixed one.
		listener = socket_init(&listenAddr, 0, "127.0.0.1", SOCKET_TYPE_STREAM);
		ASSERT_GE(listener, 0);
		ASSERT_TRUE(socket_bind(listener, listenAddr));
		ASSERT_EQ(listen(listener, 4), 0);
		sockaddr_in in;
		socklen_t length = sizeof(in);
		getsockname(listener, reinterpret_cast<sockaddr *>(&in), &length);
		port = ntohs(in.sin_port);
	}
	void TearDown() override {
		// A descriptor of -1 was never opened or is already closed. A test that closes one early
		// must set it to -1, or it would be closed twice.
		for (int fd : {client, server, listener}) {
			if (fd >= 0) {
				socket_close(fd);
			}
		}
		freeaddrinfo_retro(listenAddr);
		freeaddrinfo_retro(connectAddr);
	}
	void Connect() {
		client = socket_init(&connectAddr, uint16_t(port), "127.0.0.1", SOCKET_TYPE_STREAM);
		ASSERT_GE(client, 0);
		ASSERT_TRUE(socket_connect_with_timeout(client, connectAddr, 2000));
		// The kernel completes the connection from the listen queue, so the connect above can
		// finish before accept runs and one thread is enough.
		server = accept(listener, nullptr, nullptr);
		ASSERT_GE(server, 0);
	}

	addrinfo *listenAddr = nullptr;
	addrinfo *connectAddr = nullptr;
	int listener = -1, client = -1, server = -1;
	int port = 0;
};

TEST_F(StreamPair, WholeBuffersBothWays) {
	Connect();
	const std::string text(20000, 'q');
	// Nothing reads until this call returns, so the text has to fit into the socket buffers or the
	// send would run into its deadline.
	ASSERT_TRUE(socket_send_all_blocking_with_timeout(client, text.data(), text.size(), 2000, true));
	std::string got(text.size(), '\0');
	ASSERT_TRUE(socket_receive_all_blocking(server, &got[0], got.size()));
	EXPECT_EQ(got, text);

	bool error = false;
	char byte;
	// 0 with no error means nothing has arrived yet. After the peer has closed, the same call
	// gives -1 and sets error, as checked further down.
	EXPECT_EQ(socket_receive_all_nonblocking(client, &error, &byte, 1), 0);
	EXPECT_FALSE(error);
	EXPECT_EQ(socket_send_all_nonblocking(server, "ab", 2, true), 2);
	// The flags go in as what to wait for and come back as what is ready, so they are set anew
	// before the next wait.
	bool rd = true, wr = false;
	ASSERT_TRUE(socket_wait(client, &rd, &wr, 2000));
	EXPECT_TRUE(rd);
	char two[2];
	ASSERT_TRUE(socket_receive_all_blocking_with_timeout(client, two, 2, 2000));
	EXPECT_EQ(std::string(two, 2), "ab");

	// nothing more comes before the deadline
	EXPECT_FALSE(socket_receive_all_blocking_with_timeout(client, two, 1, 50));
	EXPECT_EQ(errno, ETIMEDOUT);

	socket_close(server);
	server = -1;
	rd = true;
	wr = false;
	// The close may take a moment to arrive, and without this wait the receive below could still
	// see an open, empty connection.
	socket_wait(client, &rd, &wr, 2000);
	EXPECT_EQ(socket_receive_all_nonblocking(client, &error, &byte, 1), -1);
	EXPECT_TRUE(error);
	EXPECT_FALSE(socket_receive_all_blocking(client, &byte, 1));
}

TEST_F(StreamPair, ConnectStepsAndRefusal) {
	client = socket_init(&connectAddr, uint16_t(port), "127.0.0.1", SOCKET_TYPE_STREAM);
	ASSERT_GE(client, 0);
	// 0 means still connecting, 1 connected and a negative value failed. On loopback the first
	// call may already return 1, and the loop is then skipped.
	const int begun = socket_connect_begin(client, connectAddr);
	ASSERT_GE(begun, 0);
	int state = begun;
	// At most 2000 steps with a sleep of one millisecond each, so a connect that never finishes
	// ends the test after some seconds.
	for (int i = 0; i < 2000 && state == 0; i++) {
		usleep(1000);
		state = socket_connect_step(client);
	}
	EXPECT_EQ(state, 1);

	// a port nobody listens on refuses
	const int closedPort = port;
	socket_close(listener);
	listener = -1;
	socket_close(client);
	// The list is freed before socket_init stores a new one in the same pointer. TearDown frees
	// only the last.
	freeaddrinfo_retro(connectAddr);
	client = socket_init(&connectAddr, uint16_t(closedPort), "127.0.0.1", SOCKET_TYPE_STREAM);
	ASSERT_GE(client, 0);
	EXPECT_FALSE(socket_connect_with_timeout(client, connectAddr, 2000));
	// The error tells a refusal apart from a deadline that ran out, which would also return false.
	EXPECT_EQ(errno, ECONNREFUSED);
}

TEST(NetSocket, PassiveResolutionWalksItsResults) {
	addrinfo *head = nullptr;
	const int fd = socket_init(&head, 0, nullptr, SOCKET_TYPE_DATAGRAM);
	ASSERT_GE(fd, 0);
	ASSERT_NE(head, nullptr);
	socket_close(fd);
	// socket_next moves this cursor along and leaves it null at the end, so head is kept apart for
	// freeing the list.
	addrinfo *at = head;
	// Starts at 1 for the socket that socket_init opened from the list.
	int count = 1;
	for (int next; (next = socket_next(&at)) >= 0; count++) {
		socket_close(next);
	}
	EXPECT_EQ(at, nullptr);
	EXPECT_GE(count, 1);
	freeaddrinfo_retro(head);
}

}  // namespace
