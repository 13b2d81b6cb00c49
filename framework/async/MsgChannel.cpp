/*
 * Carries messages between two peers, each message holding an acknowledgement, the reliable
 * records still waiting and an unreliable payload. SendMessage packs these through
 * WriteMessageData and sends one packet, or leaves the data in sendMsg for SendNextFragment to cut
 * up. Process takes packets in, reassembles and unpacks them, and moves the connection's state
 * only after ReadMessageData has accepted the whole message. Reliable messages wait in two byte
 * rings, one for each direction, and leave the outgoing one when the peer's acknowledgement covers
 * them. Init must come before sending or receiving, since both need the compressor it allocates.
 */
#include "framework/async/MsgChannel.h"

#include <cstring>

#include "framework/files/Compressor.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"

kaCVar net_channelShowPackets("net_channelShowPackets", "0", CVAR_SYSTEM | CVAR_BOOL, "show all packets",
	kaCmdSystem::ArgCompletion_Boolean);
kaCVar net_channelShowDrop("net_channelShowDrop", "0", CVAR_SYSTEM | CVAR_BOOL, "show dropped packets",
	kaCmdSystem::ArgCompletion_Boolean);

namespace {

// Sequences live in the 31 bits below, which keeps them positive as an int.
const uint32_t FRAGMENT_BIT = 0x80000000u;
// the run-length count's width on the wire
const int COMPRESSOR_WORD_LENGTH = 3;
// acknowledge, terminator and the uncompressed length around the payload
const int MESSAGE_OVERHEAD = 8;
// a reliable record's size and sequence
const int RELIABLE_HEADER = 6;

}  // namespace

// ---------------------------------------------------------------- kaMsgQueue

kaMsgQueue::kaMsgQueue() {
	Init(0);
}

void kaMsgQueue::Init(int sequence) {
	first = last = sequence;
	readIndex = writeIndex = 0;
}

bool kaMsgQueue::Add(const byte *data, int size) {
	// The record takes size + 6 bytes, so at least two bytes stay free beyond it. An empty ring
	// offers 16383 bytes and thus takes a message of up to 16375, which still fits the signed
	// 16-bit size field.
	if (size < 0 || GetSpaceLeft() < size + 8) {
		return false;
	}
	// size and sequence little-endian, whatever the host's
	const uint32_t sequence = uint32_t(last);
	const byte header[RELIABLE_HEADER] = {byte(size & 255), byte((size >> 8) & 255), byte(sequence & 255),
		byte((sequence >> 8) & 255), byte((sequence >> 16) & 255), byte(sequence >> 24)};
	WriteData(header, RELIABLE_HEADER);
	WriteData(data, size);
	last++;
	return true;
}

bool kaMsgQueue::Get(byte *data, int &size) {
	if (first == last) {
		size = 0;
		return false;
	}
	byte header[RELIABLE_HEADER];
	ReadData(header, RELIABLE_HEADER);
	size = header[0] | (header[1] << 8);
	const uint32_t sequence =
		uint32_t(header[2]) | uint32_t(header[3]) << 8 | uint32_t(header[4]) << 16 | uint32_t(header[5]) << 24;
	ReadData(data, size);
	// The records lie in the order they were added, so the stored sequence must match the count
	// kept in first.
	assert(int(sequence) == first);
	(void)sequence;
	first++;
	return true;
}

int kaMsgQueue::GetTotalSize() const {
	// Adding the ring's size keeps the difference positive after a wrap: writeIndex 100 and
	// readIndex 16300 give 184 bytes.
	return (writeIndex - readIndex + MAX_MSG_QUEUE_SIZE) % MAX_MSG_QUEUE_SIZE;
}

int kaMsgQueue::GetSpaceLeft() const {
	// One byte always stays unused. A completely full ring would have equal indexes and look
	// empty.
	return MAX_MSG_QUEUE_SIZE - 1 - GetTotalSize();
}

void kaMsgQueue::CopyToBuffer(byte *out) const {
	CopyOut(out, GetTotalSize());
}

void kaMsgQueue::CopyOut(byte *out, const int size) const {
	// The bytes up to the ring's end come first, then the rest from its start: with readIndex
	// 16380 and size 10, 4 bytes and then 6.
	const int tail = MAX_MSG_QUEUE_SIZE - readIndex;
	if (size <= tail) {
		memcpy(out, buffer + readIndex, size_t(size));
	} else {
		memcpy(out, buffer + readIndex, size_t(tail));
		memcpy(out + tail, buffer, size_t(size - tail));
	}
}

void kaMsgQueue::WriteData(const byte *data, int size) {
	if (size <= 0) {
		return;
	}
	const int tail = MAX_MSG_QUEUE_SIZE - writeIndex;
	if (size <= tail) {
		memcpy(buffer + writeIndex, data, size_t(size));
	} else {
		memcpy(buffer + writeIndex, data, size_t(tail));
		memcpy(buffer, data + tail, size_t(size - tail));
	}
	// The mask wraps the index because the ring's size is a power of two: 16380 + 10 becomes 6.
	writeIndex = (writeIndex + size) & (MAX_MSG_QUEUE_SIZE - 1);
}

void kaMsgQueue::ReadData(byte *data, int size) {
	if (data) {
		CopyOut(data, size);
	}
	// The index moves even when data is null, which is how acknowledged records are discarded
	// without a copy.
	readIndex = (readIndex + size) & (MAX_MSG_QUEUE_SIZE - 1);
}

// -------------------------------------------------------------- kaMsgChannel

kaMsgChannel::kaMsgChannel() : channelId(-1), compressor(nullptr) {
	memset(&remoteAddress, 0, sizeof(remoteAddress));
	ResetState();
	sendMsg.Init(sendBuffer, sizeof(sendBuffer));
}

kaMsgChannel::~kaMsgChannel() {
	Shutdown();
}

void kaMsgChannel::Init(const netadr_t adr, int id) {
	remoteAddress = adr;
	channelId = id;
	// an owner that did not shut the channel down keeps one compressor
	delete compressor;
	compressor = kaCompressor::AllocRunLength_ZeroBased();
	// This also puts maxRate back to 50000, so an owner's own rate has to be set after Init.
	ResetState();
}

void kaMsgChannel::ResetState() {
	maxRate = 50000;
	ResetRate();
	outCompression = inCompression = 0.0f;
	lossReceived = lossDropped = 0.0f;
	lossTime = 0;
	// The first message sent is 1 and nothing has been received at 0, so the peer's first message
	// passes the "newer than receiveSequence" test in Process.
	sendSequence = 1;
	receiveSequence = 0;
	fragmentsPending = false;
	fragmentSendOffset = 0;
	reassemblySequence = reassemblyLength = 0;
	// The two queues start one apart on purpose. The last of reliableIn is then the peer's number
	// of the newest record accepted: the first record, 1, is expected as 0 + 1, and after it is
	// added last is 1, the value sent back as acknowledgement.
	reliableOut.Init(1);
	reliableIn.Init(0);
}

void kaMsgChannel::Shutdown() {
	delete compressor;
	// A null compressor marks the channel as closed: SendMessage then returns -1 and Process
	// false. It also lets a second Shutdown, or the destructor after it, delete nothing.
	compressor = nullptr;
}

void kaMsgChannel::ResetRate() {
	bucketTime = bucketBytes = 0;
	outWindowTime = outWindowBytes = 0;
	inWindowTime = inWindowBytes = 0;
}

bool kaMsgChannel::ShowDrops() {
	return net_channelShowDrop.GetBool() || net_channelShowPackets.GetBool();
}

// --------------------------------------------------------------- rates, loss

bool kaMsgChannel::ReadyToSend(const int time) const {
	if (!maxRate) {
		return true;
	}
	const int deltaTime = time - bucketTime;
	if (deltaTime > 1000) {
		return true;
	}
	// The bytes of earlier sends drain at maxRate, and a message may go once none are left. At
	// 50000 bytes per second, 1400 bytes are gone after 28 ms. The 64-bit product keeps high rates
	// from overflowing.
	return bucketBytes - int(int64_t(deltaTime) * maxRate / 1000) <= 0;
}

// A one-second window: what lies before the last second drains in proportion.
static void UpdateWindow(int &windowTime, int &windowBytes, const int time, const int size) {
	// windowTime is the last update minus 1000, so the difference beyond 1000 is the time since
	// that update. With 2000 bytes counted at 5000 ms, an update at 5250 drains 2000 * 250 / 1000
	// = 500 and keeps 1500 before adding size. A pause of a second or more empties the window.
	if (time - windowTime > 1000) {
		const int64_t drained = int64_t(windowBytes) * (time - windowTime - 1000) / 1000;
		windowBytes = windowBytes - drained > 0 ? int(windowBytes - drained) : 0;
	}
	windowTime = time - 1000;
	windowBytes += size;
}

void kaMsgChannel::UpdateOutgoingRate(const int time, const int size) {
	const int deltaTime = time - bucketTime;
	// The bucket is drained up to now before the new bytes go in, by the same rule as in
	// ReadyToSend. Setting bucketTime without draining would lose the time passed since the last
	// send.
	if (deltaTime > 1000) {
		bucketBytes = 0;
	} else {
		const int64_t left = bucketBytes - int64_t(deltaTime) * maxRate / 1000;
		bucketBytes = left > 0 ? int(left) : 0;
	}
	bucketBytes += size;
	bucketTime = time;
	UpdateWindow(outWindowTime, outWindowBytes, time, size);
}

void kaMsgChannel::UpdateIncomingRate(const int time, const int size) {
	UpdateWindow(inWindowTime, inWindowBytes, time, size);
}

void kaMsgChannel::UpdatePacketLoss(const int time, const int numReceived, const int numDropped) {
	if (time - lossTime > 5000) {
		// The counts fade over five seconds, 0.0002 being 1 / 5000. One second after the last
		// update the scale is 0.8, so 10 packets count as 8; after more than five seconds it turns
		// negative and the counts are held at 0.
		const float scale = 1.0f - float(time - lossTime - 5000) * 0.0002f;
		lossReceived = lossReceived * scale > 0.0f ? lossReceived * scale : 0.0f;
		lossDropped = lossDropped * scale > 0.0f ? lossDropped * scale : 0.0f;
	}
	lossTime = time - 5000;
	lossReceived += float(numReceived);
	lossDropped += float(numDropped);
}

float kaMsgChannel::GetIncomingPacketLoss() const {
	// Without any counts the division below would be 0 / 0.
	if (lossReceived == 0.0f && lossDropped == 0.0f) {
		return 0.0f;
	}
	return lossDropped * 100.0f / (lossReceived + lossDropped);
}

// ------------------------------------------------------------------- sending

bool kaMsgChannel::WriteMessageData(kaBitMsg &out, const kaBitMsg &msg) {
	// SendMessage's limit on totalLength keeps the block inside this buffer: its overhead of 8
	// covers the acknowledgement, the terminator and the 2-byte length, and the last of these is
	// not part of the block.
	byte scratchBuffer[MAX_MESSAGE_SIZE];
	kaBitMsg scratch;
	scratch.Init(scratchBuffer, sizeof(scratchBuffer));
	scratch.WriteInt(reliableIn.GetLast());
	// The ring stores records in their wire form, so they are copied as they are. They stay queued
	// and go out again with each message until acknowledged.
	reliableOut.CopyToBuffer(scratch.GetByteSpace(reliableOut.GetTotalSize()));
	// A zero where the next record's size would stand ends the reader's loop.
	scratch.WriteShort(0);
	scratch.WriteData(msg.GetData(), msg.GetSize());

	// zero runs of one byte grow by three bits: nearly full messages may not fit
	out.SetAllowOverflow(true);
	// The length goes in ahead of the compressed bytes, uncompressed, because the reader must know
	// how much to unpack.
	out.WriteShort(scratch.GetSize());
	kaFile_BitMsg file(out);
	compressor->Init(&file, true, COMPRESSOR_WORD_LENGTH);
	compressor->Write(scratch.GetData(), scratch.GetSize());
	compressor->FinishCompress();
	out.SetAllowOverflow(false);
	if (out.IsOverflowed()) {
		return false;
	}
	outCompression = compressor->GetCompressionRatio();
	return true;
}

int kaMsgChannel::SendMessage(kaPort &port, const int time, const kaBitMsg &msg) {
	if (remoteAddress.type == NA_BAD || !compressor) {
		return -1;
	}
	if (fragmentsPending) {
		// sendMsg still holds the data of the unfinished message, which the Init below would
		// discard.
		common->Error("kaMsgChannel::SendMessage: called with unsent fragments left");
	}
	const int totalLength = reliableOut.GetTotalSize() + msg.GetSize() + MESSAGE_OVERHEAD;
	if (totalLength > MAX_MESSAGE_SIZE) {
		common->Printf("kaMsgChannel::SendMessage: message too large, length = %i\n", totalLength);
		return -1;
	}

	sendMsg.Init(sendBuffer, sizeof(sendBuffer));
	sendMsg.ResetWrite();

	// The choice rests on the length before compression. A message of 2000 bytes that shrinks to
	// 900 still takes this path and leaves as a single fragment, which is short and therefore also
	// the last. No packet header is written here, as each fragment gets its own.
	if (totalLength >= FRAGMENT_SIZE) {
		if (!WriteMessageData(sendMsg, msg)) {
			common->Printf("kaMsgChannel::SendMessage: message too large, length = %i\n", totalLength);
			sendMsg.ResetWrite();
			return -1;
		}
		fragmentSendOffset = 0;
		fragmentsPending = true;
		// the sequence moves on once the last fragment has gone
		const int sequence = sendSequence;
		SendNextFragment(port, time);
		// The copy is needed because a message that fits in one fragment has already moved
		// sendSequence on.
		return sequence;
	}

	sendMsg.WriteShort(channelId);
	sendMsg.WriteInt(sendSequence);
	WriteMessageData(sendMsg, msg);
	port.SendPacket(remoteAddress, sendMsg.GetData(), sendMsg.GetSize());
	UpdateOutgoingRate(time, sendMsg.GetSize());
	if (net_channelShowPackets.GetBool()) {
		common->Printf("%d send %4i : s = %i ack = %i\n", channelId, sendMsg.GetSize(), sendSequence - 1,
			receiveSequence);
	}
	sendSequence++;
	return sendSequence - 1;
}

void kaMsgChannel::SendNextFragment(kaPort &port, const int time) {
	if (remoteAddress.type == NA_BAD || !fragmentsPending) {
		return;
	}
	// What is left may be 0. Message data of 2600 bytes leaves as 1300 bytes at 0, 1300 at 1300
	// and 0 at 2600.
	int fragLength = sendMsg.GetSize() - fragmentSendOffset;
	if (fragLength > FRAGMENT_SIZE) {
		fragLength = FRAGMENT_SIZE;
	}
	byte packetBuffer[FRAGMENT_PACKET_SIZE];
	kaBitMsg packet;
	packet.Init(packetBuffer, sizeof(packetBuffer));
	packet.WriteShort(channelId);
	// Every fragment of a message carries the same sequence, by which the receiver knows that they
	// belong together.
	packet.WriteInt(int(uint32_t(sendSequence) | FRAGMENT_BIT));
	packet.WriteShort(fragmentSendOffset);
	packet.WriteShort(fragLength);
	packet.WriteData(sendMsg.GetData() + fragmentSendOffset, fragLength);

	port.SendPacket(remoteAddress, packet.GetData(), packet.GetSize());
	UpdateOutgoingRate(time, packet.GetSize());
	if (net_channelShowPackets.GetBool()) {
		common->Printf("%d send %4i : s = %i fragment = %i,%i\n", channelId, packet.GetSize(), sendSequence - 1,
			fragmentSendOffset, fragLength);
	}
	fragmentSendOffset += fragLength;
	// a full fragment is never the last: a message ending on a fragment
	// boundary is closed by a fragment of length 0
	if (fragLength < FRAGMENT_SIZE) {
		fragmentsPending = false;
		sendSequence++;
	}
}

// ----------------------------------------------------------------- receiving

bool kaMsgChannel::ReadMessageData(kaBitMsg &out, const kaBitMsg &data, int &acknowledge) {
	// The text lies in a static buffer of Sys_NetAdrToString, so another call to it in this method
	// would change what the messages below print.
	const char *sender = Sys_NetAdrToString(remoteAddress);
	if (data.UnreadBytes() < 2) {
		common->Printf("%s: bad message length\n", sender);
		return false;
	}
	const int length = data.ReadShort();
	if (length < 0 || length > out.GetMaxSize()) {
		common->Printf("%s: bad message length\n", sender);
		return false;
	}
	// the stored length must be exactly what the compressed bytes give
	kaFile_BitMsg file(data);
	compressor->Init(&file, false, COMPRESSOR_WORD_LENGTH);
	const int got = length > 0 ? compressor->Read(out.GetData(), length) : 0;
	byte extra;
	// Asking for one byte more must give nothing, which refuses a block that unpacks to more than
	// its stated length.
	if (got != length || compressor->Read(&extra, 1) != 0) {
		common->Printf("%s: bad message length\n", sender);
		return false;
	}
	inCompression = compressor->GetCompressionRatio();
	// The compressor wrote straight into the buffer, so out learns its size only here, and the
	// reads below depend on it.
	out.SetSize(length);
	out.ResetRead();

	if (out.UnreadBytes() < 4) {
		common->Printf("%s: bad message length\n", sender);
		return false;
	}
	acknowledge = out.ReadInt();

	int count, bitOffset;
	// The loop only walks the records to check them. The rewind after it brings
	// AcceptReliableMessages back to the first one.
	out.MarkRead(count, bitOffset);
	for (;;) {
		if (out.UnreadBytes() < 2) {
			common->Printf("%s: bad reliable message\n", sender);
			return false;
		}
		const int size = out.ReadShort();
		if (size == 0) {
			break;
		}
		// The 4 bytes are the record's sequence. A record that exactly fills the rest passes here,
		// but fails on the next round for want of a terminator.
		if (size < 1 || size + 4 > out.UnreadBytes()) {
			common->Printf("%s: bad reliable message\n", sender);
			return false;
		}
		out.ReadInt();
		out.ReadData(nullptr, size);
	}
	out.RewindRead(count, bitOffset);
	return true;
}

void kaMsgChannel::AcceptReliableMessages(const kaBitMsg &msg, int acknowledge) {
	int size;
	// An acknowledgement covers all records up to its number: with 3, 4 and 5 stored, 4 drops the
	// first two. The test for an empty queue stops a higher number from going past the end.
	while (reliableOut.GetFirst() != reliableOut.GetLast() && reliableOut.GetFirst() <= acknowledge) {
		reliableOut.Get(nullptr, size);
	}
	for (;;) {
		// ReadMessageData has already walked these records, so neither sizes nor the terminator
		// are checked again.
		size = msg.ReadShort();
		if (size == 0) {
			break;
		}
		const int sequence = msg.ReadInt();
		// an old duplicate is skipped, and one that does not fit is left
		// unacknowledged so that it comes again
		if (sequence == reliableIn.GetLast() + 1 && reliableIn.GetSpaceLeft() >= size + 8) {
			reliableIn.Add(msg.GetData() + msg.GetReadCount(), size);
		}
		// Every record is stepped over, taken or not, because the next one starts behind it. When
		// record 8 finds no room, 9 is refused as well, since last stays at 7; the order is kept
		// and both come again.
		msg.ReadData(nullptr, size);
	}
}

bool kaMsgChannel::Process(const netadr_t from, int time, kaBitMsg &msg, int &sequence) {
	// The unpacked message is written back into msg's buffer, which must therefore hold the
	// largest one.
	assert(msg.GetData() && msg.GetMaxSize() >= MAX_MESSAGE_SIZE);
	if (!compressor) {
		// shut down: no connection to take packets for
		return false;
	}
	// Counted before any check, so refused packets are part of the incoming rate too.
	UpdateIncomingRate(time, msg.GetSize());

	if (msg.UnreadBytes() < 4) {
		common->Printf("%s: tiny packet\n", Sys_NetAdrToString(from));
		return false;
	}
	sequence = msg.ReadInt();
	int fragStart = 0, fragLength = 0;
	const bool fragmented = (uint32_t(sequence) & FRAGMENT_BIT) != 0;
	if (fragmented) {
		sequence = int(uint32_t(sequence) & ~FRAGMENT_BIT);
		// a cut header reads as -1, which the checks below refuse
		fragStart = msg.ReadShort();
		fragLength = msg.ReadShort();
		if (net_channelShowPackets.GetBool()) {
			common->Printf("%d recv %4i : s = %i fragment = %i,%i\n", channelId, msg.GetSize(), sequence, fragStart,
				fragLength);
		}
	} else if (net_channelShowPackets.GetBool()) {
		common->Printf("%d recv %4i : s = %i\n", channelId, msg.GetSize(), sequence);
	}

	// Repeated and late packets end here. receiveSequence moves only with a complete message, so
	// the fragments of one message all pass.
	if (sequence <= receiveSequence) {
		if (ShowDrops()) {
			common->Printf("%s: out of order packet %i at %i\n", Sys_NetAdrToString(remoteAddress), sequence,
				receiveSequence);
		}
		return false;
	}
	// With 10 received last, the arrival of 13 means that 11 and 12 are missing: 2.
	const int dropped = sequence - receiveSequence - 1;
	if (dropped > 0) {
		if (ShowDrops()) {
			common->Printf("%s: dropped %i packets at %i\n", Sys_NetAdrToString(remoteAddress), dropped, sequence);
		}
		UpdatePacketLoss(time, 0, dropped);
	}

	if (fragmented) {
		// Fragments of another message replace a partly assembled one, whose bytes are given up.
		if (sequence != reassemblySequence) {
			reassemblySequence = sequence;
			reassemblyLength = 0;
		}
		// Fragments are taken only in order: after those at 0 and 1300 the next must start at
		// 2600. Once one is lost, the later ones are refused and the message never completes, but
		// its reliable records travel again in the following message.
		if (fragStart != reassemblyLength) {
			if (ShowDrops()) {
				common->Printf("%s: dropped a message fragment at seq %d\n", Sys_NetAdrToString(remoteAddress),
					sequence);
			}
			UpdatePacketLoss(time, 0, 1);
			return false;
		}
		if (fragLength < 0 || fragLength > msg.UnreadBytes() ||
			reassemblyLength + fragLength > MAX_MESSAGE_SIZE) {
			if (ShowDrops()) {
				common->Printf("%s: illegal fragment length\n", Sys_NetAdrToString(remoteAddress));
			}
			UpdatePacketLoss(time, 0, 1);
			return false;
		}
		msg.ReadData(reassemblyBuffer + reassemblyLength, fragLength);
		reassemblyLength += fragLength;
		UpdatePacketLoss(time, 1, 0);
		// A full fragment means that more follows, matching the end rule in SendNextFragment.
		if (fragLength == FRAGMENT_SIZE) {
			return false;
		}
	} else {
		// whatever was being reassembled is over: its rest would be older
		reassemblySequence = sequence;
		// An unfragmented packet is copied here as well, because ReadMessageData unpacks into msg,
		// whose buffer still holds the packet itself.
		reassemblyLength = msg.ReadData(reassemblyBuffer, msg.UnreadBytes());
		UpdatePacketLoss(time, 1, 0);
	}

	// the message is checked whole before any of the connection's state moves,
	// so that a forged or broken packet neither redirects nor stalls it
	kaBitMsg data;
	data.Init(static_cast<const byte *>(reassemblyBuffer), reassemblyLength);
	data.SetSize(reassemblyLength);
	data.ResetRead();
	int acknowledge = 0;
	if (!ReadMessageData(msg, data, acknowledge)) {
		return false;
	}
	if (from.port != remoteAddress.port) {
		common->Printf("kaMsgChannel::Process: fixing up a translated port\n");
		// Later sends go to remoteAddress, so they follow the peer to its new port.
		remoteAddress.port = from.port;
	}
	receiveSequence = sequence;
	AcceptReliableMessages(msg, acknowledge);
	return true;
}

// ------------------------------------------------------------------ reliable

bool kaMsgChannel::SendReliableMessage(const kaBitMsg &msg) {
	assert(remoteAddress.type != NA_BAD);
	// a record of size 0 would read as the end of the records
	assert(msg.GetSize() > 0);
	// This only queues the message; it leaves with the next SendMessage.
	if (!reliableOut.Add(msg.GetData(), msg.GetSize())) {
		common->Warning("kaMsgChannel::SendReliableMessage: overflowed");
		return false;
	}
	return true;
}

bool kaMsgChannel::GetReliableMessage(kaBitMsg &msg) {
	assert(msg.GetMaxSize() >= MAX_MESSAGE_SIZE);
	int size;
	if (!reliableIn.Get(msg.GetData(), size)) {
		return false;
	}
	msg.SetSize(size);
	msg.ResetRead();
	return true;
}

void kaMsgChannel::ClearReliableMessages() {
	// Numbering starts over as in ResetState, so both peers have to clear together. Otherwise a
	// peer that has reached 7 refuses the new record 1 and waits for 8.
	reliableOut.Init(1);
	reliableIn.Init(0);
}
