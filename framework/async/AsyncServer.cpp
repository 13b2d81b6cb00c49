#include "framework/async/AsyncServer.h"

#include "framework/async/AsyncNetwork.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"

namespace {

// without net_port the server takes the first free one of these
const int SERVER_PORTS_TRIED = 4;

}  // namespace

kaAsyncServer::kaAsyncServer() : active(false), localClientNum(-1) {}

bool kaAsyncServer::InitPort() {
	if (serverPort.GetPort()) {
		return true;
	}
	const int wanted = net_port.GetInteger();
	if (wanted) {
		if (!serverPort.InitForPort(wanted)) {
			common->Printf("Unable to open server on port %d (net_port)\n", wanted);
			return false;
		}
		return true;
	}
	// the port is bound without address reuse, so a port that another
	// server holds fails here and the next one is tried
	for (int i = 0; i < SERVER_PORTS_TRIED; i++) {
		if (serverPort.InitForPort(PORT_SERVER + i)) {
			return true;
		}
	}
	common->Printf("Unable to open server network port.\n");
	return false;
}

void kaAsyncServer::ClosePort() {
	serverPort.Close();
}

void kaAsyncServer::Spawn() {}

void kaAsyncServer::Kill() {
	active = false;
}

void kaAsyncServer::ExecuteMapChange() {}

void kaAsyncServer::DropClient(int, const char *) {}

void kaAsyncServer::UpdateUI(int) {}

void kaAsyncServer::MasterHeartbeat(bool) {}

void kaAsyncServer::RunFrame() {}
