#include "framework/async/AsyncClient.h"

#include "kalib/services/Common.h"

kaAsyncClient::kaAsyncClient() : active(false) {}

bool kaAsyncClient::InitPort() {
	if (!clientPort.GetPort() && !clientPort.InitForPort(-1)) {
		common->Printf("Couldn't open client network port.\n");
		return false;
	}
	return true;
}

void kaAsyncClient::ClosePort() {
	clientPort.Close();
}

void kaAsyncClient::ConnectToServer(const char *) {}

void kaAsyncClient::Reconnect() {}

void kaAsyncClient::DisconnectFromServer() {
	active = false;
}

void kaAsyncClient::GetServerInfo(const char *) {}

void kaAsyncClient::GetLANServers() {}

void kaAsyncClient::GetNETServers() {}

void kaAsyncClient::ListServers() {}

void kaAsyncClient::ClearServers() {}

void kaAsyncClient::RemoteConsole(const char *) {}

void kaAsyncClient::SendVersionCheck(bool) {}

void kaAsyncClient::RunFrame() {}
