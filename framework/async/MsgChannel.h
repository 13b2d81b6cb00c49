// kaMsgChannel: a sequenced, rate-limited, compressed connection to one peer
// over a kaPort, carrying an unreliable payload per message and a queue of
// reliable messages that rides in every message until the peer acknowledges
// it. Messages of 1300 bytes or more travel as fragments. kaMsgQueue is the
// ring that holds one direction's reliable messages.
//
// A sequenced packet is the sender's 16-bit channel id, a 32-bit sequence
// (bit 31 marks a fragment, followed by its 16-bit start and length), then
// the message data: the 16-bit uncompressed length and the run-length
// compressed block {acknowledge, reliable records, 16-bit 0, payload}. All
// fields are little-endian.
#pragma once

#include "framework/async/Port.h"
#include "kalib/BitMsg.h"

class kaCompressor;
class kaCVar;
extern kaCVar net_channelShowPackets;  // prints every packet sent and received
extern kaCVar net_channelShowDrop;     // prints every packet dropped

const int MAX_MESSAGE_SIZE = 16384;     // reliable queue plus payload
const int FRAGMENT_SIZE = 1300;         // bytes of message data per fragment
const int FRAGMENT_PACKET_SIZE = 1400;  // the buffer a fragment packet is built in
const int MAX_MSG_QUEUE_SIZE = 16384;   // bytes of a reliable queue's ring

class kaMsgQueue {
public:
	kaMsgQueue();

	// Empty; the next message added gets the sequence.
	void Init(int sequence);
	// Stores a record {16-bit size, 32-bit sequence, bytes}; false, with
	// nothing stored, when fewer than size + 8 bytes are left.
	bool Add(const byte *data, int size);
	// The oldest message into data (skipped when data is null; a buffer of
	// MAX_MESSAGE_SIZE bytes holds any); false with size 0 when empty.
	bool Get(byte *data, int &size);
	int GetTotalSize() const;
	int GetSpaceLeft() const;
	int GetFirst() const { return first; }
	int GetLast() const { return last; }
	// Every stored record in order, unwrapped: GetTotalSize() bytes.
	void CopyToBuffer(byte *out) const;

private:
	byte buffer[MAX_MSG_QUEUE_SIZE];
	int first;       // sequence of the oldest stored message
	int last;        // sequence the next added message gets
	int readIndex;   // ring position of the oldest byte
	int writeIndex;  // ring position of the next byte

	// Whole spans through the ring, in at most two copies each.
	void WriteData(const byte *data, int size);
	void ReadData(byte *data, int size);
	// size bytes from the oldest on, without consuming them.
	void CopyOut(byte *out, int size) const;
};

class kaMsgChannel {
public:
	kaMsgChannel();
	~kaMsgChannel();

	void Init(const netadr_t adr, int id);
	void Shutdown();
	void ResetRate();

	void SetMaxOutgoingRate(int rate) { maxRate = rate; }
	int GetMaxOutgoingRate() const { return maxRate; }
	netadr_t GetRemoteAddress() const { return remoteAddress; }
	// Bytes in about the last second.
	int GetOutgoingRate() const { return outWindowBytes; }
	int GetIncomingRate() const { return inWindowBytes; }
	// Percent saved by the compressor on the last message written and read.
	float GetOutgoingCompression() const { return outCompression; }
	float GetIncomingCompression() const { return inCompression; }
	bool UnsentFragmentsLeft() const { return fragmentsPending; }

	// Whether the rate limit lets another message go at time (ms).
	bool ReadyToSend(const int time) const;
	// Sends the payload with every unacknowledged reliable message: its
	// sequence, or -1 when nothing was sent (no peer, too large). A
	// fragmented message sends its first fragment; the owner sends the rest
	// with SendNextFragment before the next message.
	int SendMessage(kaPort &port, const int time, const kaBitMsg &msg);
	void SendNextFragment(kaPort &port, const int time);

	// A received sequenced packet, read from just after the channel id. True
	// when it completed a well-formed message: msg (over a buffer of
	// MAX_MESSAGE_SIZE bytes) then holds the unreliable payload ready to
	// read, the new reliable messages wait in the queue, and sequence is the
	// message's. Anything else is dropped with the reason printed and leaves
	// the connection's state as it was.
	bool Process(const netadr_t from, int time, kaBitMsg &msg, int &sequence);

	// False, with a warning, when the reliable queue is full.
	bool SendReliableMessage(const kaBitMsg &msg);
	// The oldest received reliable message into msg, whose buffer holds
	// MAX_MESSAGE_SIZE bytes; false when none is waiting.
	bool GetReliableMessage(kaBitMsg &msg);
	void ClearReliableMessages();

	// Percent of the recent incoming packets that were lost.
	float GetIncomingPacketLoss() const;

private:
	netadr_t remoteAddress;    // NA_BAD while the channel has no peer
	int channelId;             // -1 after construction
	int maxRate;               // bytes per second; 0 unlimited
	kaCompressor *compressor;  // owned

	int bucketTime;      // of the last send, for the rate limit
	int bucketBytes;     // not yet drained at bucketTime
	int outWindowTime;   // one-second windows of bytes sent and received
	int outWindowBytes;
	int inWindowTime;
	int inWindowBytes;

	float outCompression;
	float inCompression;

	float lossReceived;  // decaying packet counts
	float lossDropped;
	int lossTime;

	int sendSequence;     // of the next message to send
	int receiveSequence;  // of the last complete message received

	bool fragmentsPending;
	int fragmentSendOffset;
	byte sendBuffer[MAX_MESSAGE_SIZE];
	kaBitMsg sendMsg;  // unfragmented: the whole packet; fragmented: the message data

	int reassemblySequence;
	int reassemblyLength;
	byte reassemblyBuffer[MAX_MESSAGE_SIZE];

	kaMsgQueue reliableOut;  // sent and not acknowledged; numbered from 1
	kaMsgQueue reliableIn;   // received and not taken; numbered from 0

	// A fresh connection's counters, sequences and queues.
	void ResetState();
	// False when the compressed data would not fit into out.
	bool WriteMessageData(kaBitMsg &out, const kaBitMsg &msg);
	// The message data decompressed into out and checked whole; out is left
	// at its reliable records. False, printed, when it is malformed.
	bool ReadMessageData(kaBitMsg &out, const kaBitMsg &data, int &acknowledge);
	// Drops what the peer acknowledged and queues the new reliable records;
	// msg is left at the unreliable payload.
	void AcceptReliableMessages(const kaBitMsg &msg, int acknowledge);
	void UpdateOutgoingRate(const int time, const int size);
	void UpdateIncomingRate(const int time, const int size);
	void UpdatePacketLoss(const int time, const int numReceived, const int numDropped);
	// Whether the drop and packet displays are on.
	static bool ShowDrops();
};
