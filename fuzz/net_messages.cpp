// What the network reads from a master server or a peer outside the channel:
// the "servers" list, the "newVersion" answer and user commands coded against
// a base, on arbitrary bytes.
//
// Input: one byte that picks the reader, then the message.
#include <cstdint>
#include <cstring>

#include "QuietSys.h"
#include "framework/CommonLocal.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/MasterMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (size < 1) {
		return 0;
	}
	static QuietSys quiet;
	sys = &quiet;
	kaLib::common = common;

	kaBitMsg msg;
	msg.Init(static_cast<const byte *>(data + 1), int(size - 1));
	msg.SetSize(int(size - 1));
	msg.ResetRead();
	switch (data[0] % 3) {
		case 0: {
			kaList<netadr_t> servers;
			kaMasterMessage::ReadServers(msg, servers);
			break;
		}
		case 1: {
			static masterNewVersion_t version;
			kaMasterMessage::ReadNewVersion(msg, version);
			break;
		}
		default: {
			// a run of commands, each against the one before, as a client sends them
			usercmd_t previous;
			memset(&previous, 0, sizeof(previous));
			for (int i = 0; i < 64 && msg.RemainingReadBits() > 0; i++) {
				usercmd_t cmd;
				kaAsyncNetwork::ReadUserCmdDelta(msg, cmd, i ? &previous : nullptr);
				previous = cmd;
			}
			break;
		}
	}
	return 0;
}
