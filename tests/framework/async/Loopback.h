// The networking tests' fixture: the engine core's services with every port
// bound to 127.0.0.1 only, and the wait for a datagram. Loopback delivery may
// lag the send by a moment, so a receive polls the non-blocking port for a
// while before it reports nothing.
#pragma once

#include <unistd.h>

#include "framework/async/AsyncClient.h"
#include "framework/async/AsyncServer.h"
#include "framework/async/Port.h"
#include "framework/session/SessionLocal.h"
#include "support/EngineCore.h"
#include "support/TestServices.h"

class LoopbackTest : public EngineCoreTest {
protected:
	// The game, session and file system a fixture may put in place of the
	// core's are given back as they were at TearDown.
	void SetUp() override {
		EngineCoreTest::SetUp();
		net_ip.SetString("127.0.0.1");
		keptGame = game;
		keptSession = session;
		keptFiles = fileSystem;
	}

	void TearDown() override {
		game = keptGame;
		session = keptSession;
		fileSystem = keptFiles;
		EngineCoreTest::TearDown();
	}

	static void StopServer(kaAsyncServer &server) {
		server.Kill();
		server.ClosePort();
	}

	static void StopClient(kaAsyncClient &client) {
		client.DisconnectFromServer();
		client.ClosePort();
	}

	// What a server or client test leaves in the session's spawn data and the
	// server's port, cleared for the next test.
	static void ForgetSessionSpawnData() {
		net_port.SetString("");
		mapSpawnData_t &data = sessLocal.mapSpawnData;
		data.serverInfo.Clear();
		data.syncedVars.Clear();
		for (kaDict &info : data.userInfo) {
			info.Clear();
		}
	}

	// The map "arena" (an empty map file among the test's files) served on a
	// free port of its own, so that tests running side by side do not meet;
	// false when no port could be bound.
	static bool ServeArenaOnAFreePort(TestFileSystem &files) {
		kaPort probe;
		if (!probe.InitForPort(-1)) {
			return false;
		}
		net_port.SetInteger(probe.GetPort());
		probe.Close();
		files.AddFile("maps/arena.map", "");
		sessLocal.mapSpawnData.serverInfo.Set("si_map", "arena");
		return true;
	}

	// A port at any free port; the address to send to it.
	static netadr_t Open(kaPort &port) {
		const bool opened = port.InitForPort(-1);
		EXPECT_TRUE(opened);
		return AddressOf(port);
	}

	static netadr_t AddressOf(const kaPort &port) {
		netadr_t adr;
		Sys_StringToNetAdr("127.0.0.1", &adr, false);
		adr.port = (unsigned short)port.GetPort();
		return adr;
	}

	// The next datagram on the port, waiting up to two seconds; false when none came.
	static bool WaitPacket(kaPort &port, netadr_t &from, void *data, int &size, int maxSize) {
		for (int i = 0; i < 2000; i++) {
			if (port.GetPacket(from, data, size, maxSize)) {
				return true;
			}
			usleep(1000);
		}
		return false;
	}

private:
	kaGame *keptGame = nullptr;
	kaSession *keptSession = nullptr;
	kaFileSystem *keptFiles = nullptr;
};
