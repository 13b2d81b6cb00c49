// kaServerScan: the server browser's list of LAN and internet servers. This
// is what the network front needs of it; the list, its GUI and the scans wait
// for the server browser, which is not built.
#pragma once

class kaServerScan {
public:
	// Releases the browser's GUI list.
	void Shutdown() {}
};
