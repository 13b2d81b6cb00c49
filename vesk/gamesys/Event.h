// Events: named calls that can be posted to a game object to run later, run on
// it at once, or called from a script. Each is described once by a static
// kaEventDef (a global EV_ plus its name); the definitions number themselves
// as they are constructed, and that number indexes every class's handler map.
//
// Argument letters, with the bytes each takes in a queued event's block:
//   'd' int (4)   'f' float (4)   'v' vector (12)   's' string (128, at most
//   127 characters kept)   'e', 'E' entity (4, its spawn id)   't' collision
//   trace (237: a presence byte, the 108-byte record, the 128-byte name of its
//   contact material). Blocks have no padding: an argument after a 't'
//   starts at an odd offset, so blocks are only read and written by memcpy.
//
// A handler receives its arguments as words: the int, the float's bits, the
// entity pointer, or a pointer to the text, the vector or the trace.
#pragma once

#include <cstdint>

#include "kalib/Lib.h"
#include "kalib/containers/BlockAlloc.h"
#include "kalib/containers/LinkList.h"

class kaClass;
class kaEntity;
class kaRestoreGame;
class kaSaveGame;
class kaTypeInfo;
class kaVec3;
struct trace_s;

const int D_EVENT_MAXARGS = 8;  // arguments of one event at most
const int MAX_EVENTS = 4096;    // event definitions, and queued events, at most

class kaEventDef {
public:
	// Registers the definition during static construction. A null format is
	// "". A bad letter or a name defined again with another format or return
	// letter is kept as eventError, raised when the event system starts.
	kaEventDef(const char *command, const char *formatspec = nullptr, int returnLetter = 0);

	const char *GetName() const { return name; }
	const char *GetFormatspec() const { return formatspec; }
	// (1 << (numargs + 8)) | bit i for each float argument i.
	unsigned int GetSignatureIndex() const { return signatureIndex; }
	// IsValidSignature of the index, decided when the definition was made.
	bool HasValidSignature() const { return validSignature; }
	int GetReturnLetter() const { return returnLetter; }
	int GetNumArgs() const { return numargs; }
	int GetArgSize() const { return argSize; }
	int GetArgOffset(int arg) const;
	int GetEventNumber() const { return eventNumber; }

	static int NumEventCommands() { return numEventDefs; }
	static const kaEventDef *GetEventCommand(int eventnum);
	// The definition with exactly that name; null when none.
	static const kaEventDef *FindEvent(const char *name);

	// Bytes of one argument in a queued block; -1 for a letter that is none.
	static int ArgSizeForLetter(int letter);
	// Whether a signature index is one of the 511 that 0 to 8 arguments give.
	static bool IsValidSignature(unsigned int index);

	static const int STRING_ARG_SIZE = 128;  // a string's slot: 127 characters and the NUL
	static const int TRACE_RECORD_SIZE = 108;
	static const int TRACE_ARG_SIZE = 1 + TRACE_RECORD_SIZE + STRING_ARG_SIZE;

	// Set by a problem found while the definitions were constructed, with
	// the text of the most recent one.
	static bool eventError;
	static char eventErrorMsg[128];

private:
	const char *name;
	const char *formatspec;
	unsigned int signatureIndex;
	bool validSignature;
	int returnLetter;
	int numargs;
	int argSize;
	int argOffsets[D_EVENT_MAXARGS];
	int eventNumber;

	static kaEventDef *eventDefList[MAX_EVENTS];
	static int numEventDefs;

	static void RecordError(const char *fmt, ...) KA_PRINTF_LIKE(1, 2);
};

// One argument handed to posting or immediate processing: its letter and one word.
class kaEventArg {
public:
	int typeLetter;
	intptr_t value;

	kaEventArg() : typeLetter('d'), value(0) {}
	kaEventArg(int data) : typeLetter('d'), value(data) {}
	kaEventArg(float data);
	kaEventArg(const kaVec3 &data) : typeLetter('v'), value(reinterpret_cast<intptr_t>(&data)) {}
	kaEventArg(const kaVec3 *data) : typeLetter('v'), value(reinterpret_cast<intptr_t>(data)) {}
	kaEventArg(const char *data) : typeLetter('s'), value(reinterpret_cast<intptr_t>(data)) {}
	kaEventArg(const kaEntity *data) : typeLetter('e'), value(reinterpret_cast<intptr_t>(data)) {}
	kaEventArg(const trace_s *data) : typeLetter('t'), value(reinterpret_cast<intptr_t>(data)) {}
	// Any letter with its word, for 'E' and the like.
	kaEventArg(int letter, intptr_t word) : typeLetter(letter), value(word) {}
};

// A queued event. A fixed pool of MAX_EVENTS records moves between the free
// list and two time-ordered queues: EventQueue on the slow clock of time
// group 0, FastEventQueue on the fast clock of time group 1 (entities exempt
// from slow motion). Arguments are copied by value into a block of their own.
class kaEvent {
public:
	kaEvent();
	~kaEvent();
	kaEvent(const kaEvent &) = delete;
	kaEvent &operator=(const kaEvent &) = delete;

	// Takes a free event and copies the arguments into its block; a full
	// pool, a wrong count or a wrong type is a game error.
	static kaEvent *Alloc(const kaEventDef *evdef, int numargs, const kaEventArg *const *args);
	// Checks the arguments like Alloc and writes each one's word to data.
	static void CopyArgs(const kaEventDef *evdef, int numargs, const kaEventArg *const *args,
		intptr_t data[D_EVENT_MAXARGS]);

	// Queues the event for the object, after the events due no later.
	void Schedule(kaClass *object, const kaTypeInfo *cls, int time);
	// Gives the event back to the pool.
	void Free();

	const kaEventDef *GetEventDef() const { return eventdef; }
	const byte *GetData() const { return argData; }
	int GetDueTime() const { return dueTime; }
	kaClass *GetObject() const { return object; }
	const kaTypeInfo *GetObjectType() const { return objectType; }

	// Frees the queued events of the object, of that definition only when given.
	static void CancelEvents(const kaClass *obj, const kaEventDef *evdef = nullptr);
	// Every pool record back on the free list, in pool order.
	static void ClearEventList();
	// Run the due events of EventQueue (against the current time) and of
	// FastEventQueue (against the fast clock).
	static void ServiceEvents();
	static void ServiceFastEvents();
	static void Init();
	static void Shutdown();

	// Both queues into a save game and back. Restored events are appended
	// to their queues in their saved order; what cannot be restored is the
	// reader's restore error, which ends the load.
	static void Save(kaSaveGame *savefile);
	static void Restore(kaRestoreGame *savefile);
	// One trace in the 13-field form the queue saves it in; the restored
	// trace has no material (the record says only whether it had one).
	static void SaveTrace(kaSaveGame *savefile, const trace_s &trace);
	static void RestoreTrace(kaRestoreGame *savefile, trace_s &trace);

	// Counts of the three lists, for the memory report and the tests.
	static int NumFreeEvents();
	static int NumQueuedEvents();
	static int NumFastQueuedEvents();

	static bool initialized;

private:
	struct QueueIndex;

	// Argument blocks this small live in the record itself, without the
	// allocator: ints, floats, entities and vectors, a few of them.
	static const int INLINE_ARG_BYTES = 16;

	const kaEventDef *eventdef;
	byte *argData;  // inlineArgs, a block of eventDataAllocator, or null
	byte inlineArgs[INLINE_ARG_BYTES];
	int dueTime;
	kaClass *object;
	const kaTypeInfo *objectType;
	kaLinkList<kaEvent> queueNode;

	static kaDynamicBlockAlloc<byte, 16384, 256> eventDataAllocator;
	static QueueIndex slowIndex;
	static QueueIndex fastIndex;

	static void CheckArgs(const char *caller, const kaEventDef *evdef, int numargs,
		const kaEventArg *const *args);
	void StoreArg(int letter, byte *dest, const kaEventArg &arg);
	// A zeroed block of size bytes for the arguments, and its release.
	void TakeArgBlock(int size);
	void ReleaseArgBlock();
	static QueueIndex &IndexOf(const kaLinkList<kaEvent> *queue);
	// Links the event into the queue after every event due no later.
	void Enqueue(kaLinkList<kaEvent> &queue);
	static void Service(kaLinkList<kaEvent> &queue, int now, const char *caller);
	static void SaveQueue(kaSaveGame *savefile, kaLinkList<kaEvent> &queue, bool rawBlocks);
	static void RestoreQueue(kaRestoreGame *savefile, kaLinkList<kaEvent> &queue, bool rawBlocks);
	void SaveArgs(kaSaveGame *savefile) const;
	static void RestoreArgs(kaRestoreGame *savefile, const kaEventDef *evdef, byte *block);
};
