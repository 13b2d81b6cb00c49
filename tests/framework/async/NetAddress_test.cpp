// Address texts, their printed forms, the base comparison and the LAN test.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "framework/async/NetAddress.h"
#include "support/EngineCore.h"

namespace {

// Builds an address by value. The casts keep only the low bits, so a port above 65535 would wrap
// without a warning.
netadr_t Adr(netadrtype_t type, int a, int b, int c, int d, int port) {
	netadr_t adr;
	adr.type = type;
	adr.ip[0] = (unsigned char)a;
	adr.ip[1] = (unsigned char)b;
	adr.ip[2] = (unsigned char)c;
	adr.ip[3] = (unsigned char)d;
	adr.port = (unsigned short)port;
	return adr;
}

TEST(NetAddress, ParsesHostsAndPorts) {
	struct Case {
		const char *text;
		netadrtype_t type;
		unsigned char ip[4];
		int port;
	};
	const Case cases[] = {
		{"10.0.0.5", NA_IP, {10, 0, 0, 5}, 0},
		{"127.0.0.1:27666", NA_LOOPBACK, {127, 0, 0, 1}, 27666},
		{"127.0.0.2", NA_IP, {127, 0, 0, 2}, 0},
		{"127.0.0.1:abc", NA_LOOPBACK, {127, 0, 0, 1}, 0},
		{"10.1.2.3:70000", NA_IP, {10, 1, 2, 3}, 70000 & 0xFFFF},
		{"10.1.2.3:99999999999999999999", NA_IP, {10, 1, 2, 3}, 0},
		{"localhost:27700", NA_LOOPBACK, {127, 0, 0, 1}, 27700},
		// split at the first ':' only
		{"10.1.2.3:12:34", NA_IP, {10, 1, 2, 3}, 12},
	};
	for (const Case &c : cases) {
		// Left unset on purpose of the ASSERT below: a failed parse ends the test before these
		// fields are read.
		netadr_t adr;
		ASSERT_TRUE(Sys_StringToNetAdr(c.text, &adr, true)) << c.text;
		EXPECT_EQ(adr.type, c.type) << c.text;
		EXPECT_EQ(memcmp(adr.ip, c.ip, 4), 0) << c.text;
		EXPECT_EQ(adr.port, c.port) << c.text;
	}
}

// Names that the resolver refuses without asking any name server.
TEST(NetAddress, UnresolvableLeavesAddressUntouched) {
	for (const char *text : {"no..such..host", "no..such..host:27666", ":27666", ""}) {
		// Distinct non-zero values, so that a parser writing to the address before it fails shows
		// up in the checks below.
		netadr_t adr = Adr(NA_IP, 1, 2, 3, 4, 5);
		EXPECT_FALSE(Sys_StringToNetAdr(text, &adr, true)) << text;
		EXPECT_EQ(adr.type, NA_IP) << text;
		EXPECT_EQ(adr.ip[3], 4) << text;
		EXPECT_EQ(adr.port, 5) << text;
	}
}

TEST(NetAddress, LongTextIsCut) {
	// the host part past 255 characters is dropped with the port behind it
	std::string text = "127.0.0.1:" + std::string(300, '1');
	// The text has 310 characters, the colon being the tenth. The host before it must still be
	// recognised, and the port reads 0, like the overlong one in the table above.
	netadr_t adr;
	ASSERT_TRUE(Sys_StringToNetAdr(text.c_str(), &adr, true));
	EXPECT_EQ(adr.type, NA_LOOPBACK);
	EXPECT_EQ(adr.port, 0);
}

// Port 0 is printed for NA_IP but left out for loopback, which prints as a name whatever its
// bytes.
TEST(NetAddress, PrintsEachType) {
	EXPECT_STREQ(Sys_NetAdrToString(Adr(NA_IP, 10, 0, 0, 5, 27666)), "10.0.0.5:27666");
	EXPECT_STREQ(Sys_NetAdrToString(Adr(NA_IP, 10, 0, 0, 5, 0)), "10.0.0.5:0");
	EXPECT_STREQ(Sys_NetAdrToString(Adr(NA_LOOPBACK, 127, 0, 0, 1, 27700)), "localhost:27700");
	EXPECT_STREQ(Sys_NetAdrToString(Adr(NA_LOOPBACK, 127, 0, 0, 1, 0)), "localhost");
	EXPECT_STREQ(Sys_NetAdrToString(Adr(NA_BAD, 1, 2, 3, 4, 5)), "");
}

class NetAddressCore : public EngineCoreTest {};

TEST_F(NetAddressCore, ComparesBaseWithoutPorts) {
	EXPECT_TRUE(Sys_CompareNetAdrBase(Adr(NA_IP, 10, 0, 0, 5, 1), Adr(NA_IP, 10, 0, 0, 5, 2)));
	EXPECT_FALSE(Sys_CompareNetAdrBase(Adr(NA_IP, 10, 0, 0, 5, 1), Adr(NA_IP, 10, 0, 0, 6, 1)));
	// Two loopback addresses match even with different bytes, but the next line shows that equal
	// bytes do not match across types.
	EXPECT_TRUE(Sys_CompareNetAdrBase(Adr(NA_LOOPBACK, 127, 0, 0, 1, 1), Adr(NA_LOOPBACK, 0, 0, 0, 0, 2)));
	EXPECT_FALSE(Sys_CompareNetAdrBase(Adr(NA_LOOPBACK, 127, 0, 0, 1, 1), Adr(NA_IP, 127, 0, 0, 1, 1)));
	// Nothing logged so far, so the message checked below comes from the broadcast pair alone,
	// which is refused although both sides are identical.
	EXPECT_EQ(logged, "");
	EXPECT_FALSE(Sys_CompareNetAdrBase(Adr(NA_BROADCAST, 0, 0, 0, 0, 1), Adr(NA_BROADCAST, 0, 0, 0, 0, 1)));
	EXPECT_EQ(logged, "Sys_CompareNetAdrBase: bad address type\n");
}

TEST_F(NetAddressCore, LANIsTheLoopbackNetwork) {
	// Must come before the table: loopback is the one interface logged as added, and the private
	// ranges 192.168 and 10 are expected not to count as LAN.
	Sys_InitNetworking();
	EXPECT_EQ(logged, "Sys_InitNetworking: adding loopback interface\n");
	struct Case {
		netadr_t adr;
		bool lan;
	};
	const Case cases[] = {
		{Adr(NA_IP, 192, 168, 1, 10, 0), false},
		{Adr(NA_IP, 10, 0, 0, 1, 0), false},
		{Adr(NA_IP, 127, 5, 5, 5, 0), true},
		{Adr(NA_LOOPBACK, 127, 0, 0, 1, 0), true},
		{Adr(NA_BROADCAST, 127, 0, 0, 1, 0), false},
		{Adr(NA_BAD, 127, 0, 0, 1, 0), false},
	};
	for (const Case &c : cases) {
		// A failing NA_BAD row shows no address, since that type prints as an empty text.
		EXPECT_EQ(Sys_IsLANAddress(c.adr), c.lan) << Sys_NetAdrToString(c.adr);
	}
}

}  // namespace
