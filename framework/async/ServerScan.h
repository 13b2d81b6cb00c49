// kaServerScan: the server browser's list of LAN and internet servers. Only
// what the network front needs of it exists yet: the list, its GUI and the
// scans come with the browser itself.
#pragma once

class kaServerScan {
public:
	// Releases the browser's GUI list.
	void Shutdown() {}
};
