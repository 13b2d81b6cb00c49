// Bit messages as byte strings for the network tests: what a writer puts
// into a plain or a delta message (the delta one without a base, so every
// field is sent in full), and the reading of such bytes from their start.
#pragma once

#include <string>

#include "kalib/BitMsg.h"

namespace tavro_test {

const int SNAPSHOT_BYTES_SIZE = 16384;

// The bytes write(kaBitMsg &) puts into an empty message.
template <class W>
std::string MessageBytes(W write) {
	byte buffer[SNAPSHOT_BYTES_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.ResetWrite();
	write(msg);
	return std::string(reinterpret_cast<const char *>(buffer), size_t(msg.GetSize()));
}

// The message reads the bytes, which must outlive it.
inline void ReadingBytes(const std::string &bytes, kaBitMsg &msg) {
	msg.Init(reinterpret_cast<const byte *>(bytes.data()), int(bytes.size()));
	msg.SetSize(int(bytes.size()));
	msg.ResetRead();
}

// The bytes write(kaBitMsgDelta &) puts into a delta message without a base.
template <class W>
std::string DeltaBytes(W write) {
	return MessageBytes([&](kaBitMsg &msg) {
		kaBitMsgDelta delta;
		delta.Init(nullptr, nullptr, &msg);
		write(delta);
	});
}

// read(const kaBitMsgDelta &) reads the bytes as a delta message without a base.
template <class R>
void ReadDeltaBytes(const std::string &bytes, R read) {
	kaBitMsg msg;
	ReadingBytes(bytes, msg);
	kaBitMsgDelta delta;
	delta.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&msg));
	read(delta);
}

}  // namespace tavro_test
