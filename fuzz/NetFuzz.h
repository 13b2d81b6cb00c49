// What the network fuzz targets share: loopback addresses, a datagram handed
// to a client as read from the socket, and the walk over
// an input of records, each a kind byte, a 16-bit little-endian length and
// that many bytes (a length past the input's end is cut to it, one past a
// message's size to that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/async/MsgChannel.h"
#include "kalib/Lib.h"

inline netadr_t Loopback(int port) {
	netadr_t adr;
	memset(&adr, 0, sizeof(adr));
	adr.type = NA_LOOPBACK;
	adr.ip[0] = 127;
	adr.ip[3] = 1;
	adr.port = (unsigned short)port;
	return adr;
}

// The datagram (cut to a message's size) handed to the client as from the
// sender; a drop error of the engine ends the frame, the reading is sound.
template <typename Client>
void DeliverTo(Client &client, const netadr_t &from, const byte *data, int size) {
	static byte buffer[MAX_MESSAGE_SIZE];
	if (size > int(sizeof(buffer))) {
		size = sizeof(buffer);
	}
	memcpy(buffer, data, size_t(size));
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.SetSize(size);
	msg.ResetRead();
	try {
		client.ProcessMessage(from, msg);
	} catch (const kaException &) {
	}
}

// record(kind % 4, bytes, length, time), time growing by 100 ms a record.
template <typename Record>
void ForEachRecord(const uint8_t *data, size_t size, Record record) {
	int time = 0;
	size_t at = 0;
	while (at + 3 <= size) {
		const int kind = data[at] % 4;
		size_t length = size_t(data[at + 1]) | (size_t(data[at + 2]) << 8);
		at += 3;
		if (length > size - at) {
			length = size - at;
		}
		if (length > MAX_MESSAGE_SIZE) {
			length = MAX_MESSAGE_SIZE;
		}
		const uint8_t *bytes = data + at;
		at += length;
		time += 100;
		record(kind, bytes, int(length), time);
	}
}

// A record of kind 2 or 3 sent through the channel from the port: kind 3 a
// reliable message, queued and carried by an empty unreliable one that
// header writes; kind 2 the bytes as the unreliable payload. False, with
// nothing sent, for an empty reliable message, which no peer sends.
template <typename Header>
bool SendRecord(kaMsgChannel &channel, kaPort &port, int time, int kind, const uint8_t *bytes, int length,
	Header header) {
	static byte buffer[MAX_MESSAGE_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	if (kind == 3) {
		if (!length) {
			return false;
		}
		kaBitMsg reliable;
		reliable.Init(bytes, length);
		reliable.SetSize(length);
		channel.SendReliableMessage(reliable);
		header(msg);
	} else {
		msg.WriteData(bytes, length);
	}
	channel.SendMessage(port, time, msg);
	while (channel.UnsentFragmentsLeft()) {
		channel.SendNextFragment(port, time);
	}
	return true;
}
