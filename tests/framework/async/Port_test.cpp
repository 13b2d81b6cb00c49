// The UDP port on loopback: binding, datagrams both ways, bad destinations
// and oversize datagrams; the TCP stream class.
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <net/net_socket.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Loopback.h"
#include "framework/async/TCP.h"

namespace {

class PortTest : public LoopbackTest {};

TEST_F(PortTest, DatagramsCarryTheirSender) {
	kaPort a, b;
	Open(a);
	const netadr_t toB = Open(b);
	EXPECT_NE(a.GetPort(), 0);
	EXPECT_NE(a.GetPort(), b.GetPort());
	EXPECT_EQ(a.GetAdr().type, NA_LOOPBACK);

	a.SendPacket(toB, "ping", 4);
	netadr_t from;
	char data[16384];
	int size = 0;
	ASSERT_TRUE(WaitPacket(b, from, data, size, sizeof(data)));
	EXPECT_EQ(std::string(data, size), "ping");
	EXPECT_EQ(from.type, NA_LOOPBACK);
	EXPECT_EQ(from.port, a.GetPort());

	// The reply goes to the address the first receive filled in, so the sender must come out
	// usable as a destination.
	b.SendPacket(from, "pong", 4);
	ASSERT_TRUE(WaitPacket(a, from, data, size, sizeof(data)));
	EXPECT_EQ(std::string(data, size), "pong");
	EXPECT_EQ(from.port, toB.port);
}

TEST_F(PortTest, BindPrintsWhatItOpens) {
	kaPort a;
	ASSERT_TRUE(a.InitForPort(-1));
	// The port is printed as it was asked for, -1, not as the number that gets bound. Comparing
	// the whole log also demands that nothing else is printed.
	EXPECT_EQ(logged, "Opening IP socket: 127.0.0.1:-1\n");

	net_ip.SetString("");
	kaPort b;
	ASSERT_TRUE(b.InitForPort(0));
	EXPECT_NE(logged.find("Opening IP socket: localhost:0\n"), std::string::npos);
}

TEST_F(PortTest, LocalhostBindsEveryInterface) {
	net_ip.SetString("localhost");
	kaPort a;
	ASSERT_TRUE(a.InitForPort(-1));
	EXPECT_EQ(a.GetAdr().type, NA_IP);
	EXPECT_EQ(a.GetAdr().ip[0], 0);
	EXPECT_EQ(a.GetAdr().ip[3], 0);
	EXPECT_EQ(a.GetAdr().port, a.GetPort());
}

// A port held by another socket is not shared: the caller moves on to the next.
TEST_F(PortTest, TakenPortFailsAndStaysClosed) {
	kaPort a, b;
	Open(a);
	logged.clear();
	EXPECT_FALSE(b.InitForPort(a.GetPort()));
	EXPECT_NE(logged.find("ERROR: IPSocket: bind: "), std::string::npos) << logged;
	// A failed bind has to leave the object like one never opened: port 0, a bad address, and a
	// GetPacket that returns false.
	EXPECT_EQ(b.GetPort(), 0);
	EXPECT_EQ(b.GetAdr().type, NA_BAD);
	netadr_t from;
	char data[16];
	int size;
	EXPECT_FALSE(b.GetPacket(from, data, size, sizeof(data)));
}

TEST_F(PortTest, UnresolvableInterfaceBindsNothing) {
	// Two dots in a row make an empty label, which no valid host name has, so the lookup fails
	// whatever names the network knows.
	net_ip.SetString("no..such..host");
	kaPort a;
	EXPECT_FALSE(a.InitForPort(-1));
	EXPECT_NE(logged.find("ERROR: IPSocket: bind: cannot resolve \"no..such..host\"\n"), std::string::npos);
	EXPECT_EQ(a.GetPort(), 0);
}

TEST_F(PortTest, BadDestinationWarnsAndSendsNothing) {
	kaPort a, b;
	Open(a);
	const netadr_t toB = Open(b);
	netadr_t bad = toB;
	bad.type = NA_BAD;
	a.SendPacket(bad, "lost", 4);
	EXPECT_NE(logged.find("kaPort::SendPacket: bad address type NA_BAD - ignored"), std::string::npos);

	// a closed port sends nothing and says nothing
	kaPort closed;
	logged.clear();
	closed.SendPacket(toB, "lost", 4);
	EXPECT_EQ(logged, "");

	// This packet proves that nothing was sent before it: a "lost" would be queued at b ahead of
	// "next" and be the first one read.
	a.SendPacket(toB, "next", 4);
	netadr_t from;
	char data[64];
	int size = 0;
	ASSERT_TRUE(WaitPacket(b, from, data, size, sizeof(data)));
	EXPECT_EQ(std::string(data, size), "next");
}

TEST_F(PortTest, DatagramFillingTheBufferIsDropped) {
	kaPort a, b;
	Open(a);
	const netadr_t toB = Open(b);
	static char big[16384];
	memset(big, 'x', sizeof(big));
	// The first datagram is 16384 bytes, the whole receive buffer, and the second one byte less. A
	// receive that fills its buffer looks the same as one cut to fit, so the first is passed over
	// and the size read is 16383.
	a.SendPacket(toB, big, sizeof(big));
	a.SendPacket(toB, big, sizeof(big) - 1);
	netadr_t from;
	static char data[16384];
	int size = 0;
	ASSERT_TRUE(WaitPacket(b, from, data, size, sizeof(data)));
	EXPECT_EQ(size, 16383);
}

TEST_F(PortTest, CloseForgetsTheBinding) {
	kaPort a;
	Open(a);
	a.Close();
	EXPECT_EQ(a.GetPort(), 0);
	EXPECT_EQ(a.GetAdr().type, NA_BAD);
	a.Close();
}

// A listening stream socket on loopback for kaTCP to connect to.
class Listener {
public:
	Listener() {
		fd = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in in;
		// The zeroed sin_port lets the system choose a free port, and getsockname below reads back
		// which one it was.
		memset(&in, 0, sizeof(in));
		in.sin_family = AF_INET;
		in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(fd, reinterpret_cast<sockaddr *>(&in), sizeof(in));
		// The backlog lets a connect complete before Accept is called, so a test can run Init and
		// then Accept on a single thread.
		listen(fd, 1);
		socklen_t length = sizeof(in);
		getsockname(fd, reinterpret_cast<sockaddr *>(&in), &length);
		port = ntohs(in.sin_port);
	}
	~Listener() {
		if (peer >= 0) {
			close(peer);
		}
		close(fd);
	}
	int Accept() { return peer = accept(fd, nullptr, nullptr); }
	void ClosePeer() {
		close(peer);
		// With -1 here the destructor does not close the descriptor a second time, when its number
		// may already belong to something else.
		peer = -1;
	}

	int fd;
	int peer = -1;
	int port;
};

class TCPTest : public EngineCoreTest {};

TEST_F(TCPTest, StreamBothWays) {
	Listener listener;
	kaTCP tcp;
	// Init takes the port as a short, so one above 32767 goes in negative: 50000 becomes -15536.
	// The log line below must still show 50000.
	ASSERT_TRUE(tcp.Init("127.0.0.1", short(listener.port)));
	EXPECT_NE(logged.find("\"127.0.0.1\" resolved to 127.0.0.1:" + std::to_string(listener.port) + "\n"),
		std::string::npos);
	EXPECT_EQ(tcp.GetAddress().type, NA_IP);
	ASSERT_GE(listener.Accept(), 0);

	char data[16];
	// Nothing has arrived yet, so Read returns 0 at once instead of waiting. The end of the stream
	// is told apart by -1, checked last.
	EXPECT_EQ(tcp.Read(data, sizeof(data)), 0);
	EXPECT_EQ(tcp.Write("hello", 5), 5);
	ASSERT_TRUE(socket_receive_all_blocking_with_timeout(listener.peer, data, 5, 2000));
	EXPECT_EQ(std::string(data, 5), "hello");

	ASSERT_TRUE(socket_send_all_blocking(listener.peer, "back", 4, true));
	int got = 0;
	// Since Read does not wait, the test polls, with about two seconds of sleep at most before it
	// gives up.
	for (int i = 0; i < 2000 && got == 0; i++) {
		got = tcp.Read(data, sizeof(data));
		if (got == 0) {
			usleep(1000);
		}
	}
	ASSERT_EQ(got, 4);
	EXPECT_EQ(std::string(data, 4), "back");

	listener.ClosePeer();
	int result = 0;
	for (int i = 0; i < 2000 && result == 0; i++) {
		result = tcp.Read(data, sizeof(data));
		if (result == 0) {
			usleep(1000);
		}
	}
	EXPECT_EQ(result, -1);
}

TEST_F(TCPTest, PortFromTheTextWins) {
	Listener listener;
	kaTCP tcp;
	const std::string host = "127.0.0.1:" + std::to_string(listener.port);
	ASSERT_TRUE(tcp.Init(host.c_str(), 1));
	EXPECT_EQ(tcp.GetAddress().port, listener.port);
}

TEST_F(TCPTest, Failures) {
	kaTCP tcp;
	EXPECT_FALSE(tcp.Init("no..such..host", 1));
	EXPECT_NE(logged.find("Couldn't resolve server name \"no..such..host\"\n"), std::string::npos);

	int port;
	{
		// The listener is closed at the end of this block, which leaves a port number that was
		// just valid but where nobody listens, so the connect is refused.
		Listener gone;
		port = gone.port;
	}
	logged.clear();
	EXPECT_FALSE(tcp.Init("127.0.0.1", short(port)));
	EXPECT_NE(logged.find("ERROR: kaTCP::Init: connect: "), std::string::npos) << logged;

	logged.clear();
	char data[4];
	EXPECT_EQ(tcp.Read(data, 4), -1);
	EXPECT_EQ(tcp.Write(data, 4), -1);
	EXPECT_EQ(logged, "kaTCP::Read: not initialized\nkaTCP::Write: not initialized\n");
}

}  // namespace
