// kaTCP: a small stream connection. The connect blocks; reads and writes
// afterwards do not.
#pragma once

#include "framework/async/NetAddress.h"

class kaTCP {
public:
	kaTCP();
	virtual ~kaTCP();

	// host as Sys_StringToNetAdr takes it; without a port in the text, port.
	bool Init(const char *host, short port);
	void Close();
	// The bytes read, 0 when none are waiting, -1 when the connection closed
	// or failed (then it is closed).
	int Read(void *data, int size);
	// The bytes written, -1 on failure (the connection is then closed).
	int Write(const void *data, int size);

	netadr_t GetAddress() const { return address; }

private:
	netadr_t address;
	int fd;  // 0 when closed
};
