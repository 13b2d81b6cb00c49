// Event definitions and the event queue.
#include "vesk/gamesys/Event.h"

#include <cassert>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "framework/decl/DeclManager.h"
#include "kalib/Str.h"
#include "renderer/material/Material.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "cm/CollisionModel.h"

// ------------------------------------------------------------ definitions

// Static construction runs before the engine can report anything, so this
// state is plain data, constant-initialised, and problems wait in
// eventErrorMsg until kaEvent::Init.
kaEventDef *kaEventDef::eventDefList[MAX_EVENTS];
int kaEventDef::numEventDefs;
bool kaEventDef::eventError;
char kaEventDef::eventErrorMsg[128];

void kaEventDef::RecordError(const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	vsnprintf(eventErrorMsg, sizeof(eventErrorMsg), fmt, args);
	va_end(args);
	eventError = true;
}

int kaEventDef::ArgSizeForLetter(int letter) {
	switch (letter) {
	case 'd':
	case 'f':
	case 'e':
	case 'E':
		return 4;
	case 'v':
		return 12;
	case 's':
		return STRING_ARG_SIZE;
	case 't':
		return TRACE_ARG_SIZE;
	default:
		return -1;
	}
}

bool kaEventDef::IsValidSignature(unsigned int index) {
	for (int n = 0; n <= D_EVENT_MAXARGS; n++) {
		const unsigned int base = 1u << (n + 8);
		if (index >= base && index < base + (1u << n)) {
			return true;
		}
	}
	return false;
}

kaEventDef::kaEventDef(const char *command, const char *formatspec, int returnLetter) {
	assert(command);
	assert(!kaEvent::initialized);

	name = command;
	this->formatspec = formatspec ? formatspec : "";
	this->returnLetter = returnLetter;
	numargs = int(strlen(this->formatspec));
	assert(numargs <= D_EVENT_MAXARGS);
	signatureIndex = 0;
	validSignature = false;
	argSize = 0;
	memset(argOffsets, 0, sizeof(argOffsets));
	eventNumber = -1;

	unsigned int floatMask = 0;
	for (int i = 0; i < numargs; i++) {
		const int letter = this->formatspec[i];
		const int size = ArgSizeForLetter(letter);
		if (size < 0) {
			RecordError("kaEventDef::kaEventDef : Invalid arg format '%s' string for '%s' event.",
				this->formatspec, name);
			return;
		}
		argOffsets[i] = argSize;
		argSize += size;
		if (letter == 'f') {
			floatMask |= 1u << i;
		}
	}
	signatureIndex = floatMask | (1u << (numargs + 8));
	validSignature = IsValidSignature(signatureIndex);

	// a name defined again shares the first definition's number
	for (int i = 0; i < numEventDefs; i++) {
		const kaEventDef *other = eventDefList[i];
		if (strcmp(name, other->name) != 0) {
			continue;
		}
		if (strcmp(this->formatspec, other->formatspec) != 0) {
			RecordError("kaEvent '%s' defined twice with same name but differing format strings ('%s'!='%s').",
				name, this->formatspec, other->formatspec);
		} else if (returnLetter != other->returnLetter) {
			RecordError("kaEvent '%s' defined twice with same name but differing return types ('%c'!='%c').",
				name, returnLetter, other->returnLetter);
		} else {
			eventNumber = other->eventNumber;
		}
		return;
	}

	if (numEventDefs >= MAX_EVENTS) {
		RecordError("numEventDefs >= MAX_EVENTS");
		return;
	}
	eventNumber = numEventDefs;
	eventDefList[numEventDefs++] = this;
}

int kaEventDef::GetArgOffset(int arg) const {
	assert(arg >= 0 && arg < D_EVENT_MAXARGS);
	return argOffsets[arg];
}

const kaEventDef *kaEventDef::GetEventCommand(int eventnum) {
	assert(eventnum >= 0 && eventnum < numEventDefs);
	return eventDefList[eventnum];
}

const kaEventDef *kaEventDef::FindEvent(const char *name) {
	assert(name);
	for (int i = 0; i < numEventDefs; i++) {
		if (strcmp(name, eventDefList[i]->name) == 0) {
			return eventDefList[i];
		}
	}
	return nullptr;
}

kaEventArg::kaEventArg(float data) : typeLetter('f') {
	uint32_t bits;
	memcpy(&bits, &data, sizeof(bits));
	value = intptr_t(bits);
}

// ------------------------------------------------------------ the queue

namespace {

// Defined before the pool, so that at program exit the pool's records are
// destroyed while their lists and the allocator still exist.
kaLinkList<kaEvent> FreeEvents;
kaLinkList<kaEvent> EventQueue;
kaLinkList<kaEvent> FastEventQueue;

const int SPAWN_ID_ENTITY_BITS = 12;
const int SPAWN_ID_ENTITY_MASK = (1 << SPAWN_ID_ENTITY_BITS) - 1;

// The trace record in the block, field by field: the same 108 bytes on every
// target whatever its pointer size. The material takes one word that only
// says whether there is one; its name follows the record.
struct TraceWriter {
	byte *out;
	template <class T>
	void Put(const T &value) {
		memcpy(out, &value, sizeof(value));
		out += sizeof(value);
	}
};

struct TraceReader {
	const byte *in;
	template <class T>
	void Get(T &value) {
		memcpy(&value, in, sizeof(value));
		in += sizeof(value);
	}
};

void PackTrace(byte *dest, const trace_t &trace, bool hasMaterial) {
	TraceWriter w{dest};
	w.Put(trace.fraction);
	w.Put(trace.endPos);
	for (int i = 0; i < 3; i++) {
		w.Put(trace.endAxis[i]);
	}
	w.Put(int32_t(trace.contact.type));
	w.Put(trace.contact.point);
	w.Put(trace.contact.normal);
	w.Put(trace.contact.dist);
	w.Put(int32_t(trace.contact.contents));
	w.Put(int32_t(hasMaterial));
	w.Put(int32_t(trace.contact.modelFeature));
	w.Put(int32_t(trace.contact.trmFeature));
	w.Put(int32_t(trace.contact.entityNum));
	w.Put(int32_t(trace.contact.id));
	assert(w.out - dest == kaEventDef::TRACE_RECORD_SIZE);
}

// Returns whether the record names a material.
bool UnpackTrace(const byte *src, trace_t &trace) {
	TraceReader r{src};
	int32_t type, hasMaterial;
	r.Get(trace.fraction);
	r.Get(trace.endPos);
	for (int i = 0; i < 3; i++) {
		r.Get(trace.endAxis[i]);
	}
	r.Get(type);
	// a block restored from a save may hold any word here
	trace.contact.type = type >= CONTACT_NONE && type <= CONTACT_TRM_VERTEX ? contactType_t(type) : CONTACT_NONE;
	r.Get(trace.contact.point);
	r.Get(trace.contact.normal);
	r.Get(trace.contact.dist);
	r.Get(trace.contact.contents);
	r.Get(hasMaterial);
	r.Get(trace.contact.modelFeature);
	r.Get(trace.contact.trmFeature);
	r.Get(trace.contact.entityNum);
	r.Get(trace.contact.id);
	trace.contact.material = nullptr;
	return hasMaterial != 0;
}

int32_t ReadWord(const byte *src) {
	int32_t value;
	memcpy(&value, src, sizeof(value));
	return value;
}

// The entity a stored spawn id names, null when its slot was freed or reused.
kaEntity *EntityForSpawnId(int32_t spawnId) {
	if (spawnId == 0) {
		return nullptr;
	}
	const int entityNumber = spawnId & SPAWN_ID_ENTITY_MASK;
	const int spawnCount = int(uint32_t(spawnId) >> SPAWN_ID_ENTITY_BITS);
	if (gameCore->GetSpawnCount(entityNumber) != spawnCount) {
		return nullptr;
	}
	return gameCore->GetEntity(entityNumber);
}

int32_t SpawnIdForEntity(const kaEntity *ent) {
	if (!ent) {
		return 0;
	}
	const int entityNumber = gameCore->GetEntityNumber(ent);
	return int32_t(uint32_t(entityNumber) | (uint32_t(gameCore->GetSpawnCount(entityNumber)) << SPAWN_ID_ENTITY_BITS));
}

// Gives an event back to the pool when the handler's call ends, also when it
// raises an error, so that no record leaves every list.
struct FreeOnExit {
	kaEvent *event;
	~FreeOnExit() { event->Free(); }
};

}  // namespace

kaDynamicBlockAlloc<byte, 16384, 256> kaEvent::eventDataAllocator;
bool kaEvent::initialized;

namespace {
kaEvent EventPool[MAX_EVENTS];
}

static_assert(MAX_EVENTS <= 65536, "a queue's window keeps pool indices in 16 bits");

// A queue's due times and events in queue order, in the slots [start, end) of
// a window twice the pool's size: a new event's place is found by a look at
// the last few and a binary search, and its insertion moves the shorter side.
// Zero-initialised it is empty.
struct kaEvent::QueueIndex {
	static const int SLOTS = 2 * MAX_EVENTS;
	static const int TAIL_LOOK = 16;

	int due[SLOTS];
	uint16_t event[SLOTS];  // pool indices
	int start;
	int end;
	// A restore appended an event due before the one in front of it: until
	// the queue is empty again the window is not kept, and places are found
	// by a walk from the end of the list.
	bool unordered;

	void Reset() {
		start = end = 0;
		unordered = false;
	}
	// The first slot due later than time; end when none is.
	int After(int time) const;
	void Insert(int slot, int time, uint16_t ev);
	// The window made again from the list, after removals in its middle.
	void Rebuild(const kaLinkList<kaEvent> &queue);
	// Moves the window to the middle; returns how far it moved.
	int Recentre();
};

kaEvent::QueueIndex kaEvent::slowIndex;
kaEvent::QueueIndex kaEvent::fastIndex;

int kaEvent::QueueIndex::After(int time) const {
	// the usual event is due after every one waiting, or nearly
	int slot = end;
	for (int look = 0; look < TAIL_LOOK; look++) {
		if (slot == start || due[slot - 1] <= time) {
			return slot;
		}
		slot--;
	}
	// the place is in [start, slot]: halve it without branching on the times
	const int *base = due + start;
	int n = slot - start;
	while (n > 1) {
		const int half = n / 2;
		base = base[half] <= time ? base + half : base;
		n -= half;
	}
	return int(base - due) + (*base <= time ? 1 : 0);
}

int kaEvent::QueueIndex::Recentre() {
	const int n = end - start;
	const int newStart = (SLOTS - n) / 2;
	memmove(due + newStart, due + start, size_t(n) * sizeof(due[0]));
	memmove(event + newStart, event + start, size_t(n) * sizeof(event[0]));
	const int shift = newStart - start;
	start = newStart;
	end = newStart + n;
	return shift;
}

void kaEvent::QueueIndex::Insert(int slot, int time, uint16_t ev) {
	const int front = slot - start;
	const int back = end - slot;
	const bool down = front < back;
	if (down ? start == 0 : end == SLOTS) {
		slot += Recentre();
	}
	if (down) {
		memmove(due + start - 1, due + start, size_t(front) * sizeof(due[0]));
		memmove(event + start - 1, event + start, size_t(front) * sizeof(event[0]));
		start--;
		slot--;
	} else {
		memmove(due + slot + 1, due + slot, size_t(back) * sizeof(due[0]));
		memmove(event + slot + 1, event + slot, size_t(back) * sizeof(event[0]));
		end++;
	}
	due[slot] = time;
	event[slot] = ev;
}

void kaEvent::QueueIndex::Rebuild(const kaLinkList<kaEvent> &queue) {
	if (unordered) {
		return;
	}
	// the queue only shrank: it fits where it was
	end = start;
	for (const kaEvent *ev = queue.Next(); ev; ev = ev->queueNode.Next()) {
		due[end] = ev->dueTime;
		event[end] = uint16_t(ev - EventPool);
		end++;
	}
}

kaEvent::kaEvent() : eventdef(nullptr), argData(nullptr), dueTime(0), object(nullptr), objectType(nullptr) {}

kaEvent::~kaEvent() {
	ReleaseArgBlock();
}

void kaEvent::TakeArgBlock(int size) {
	argData = size <= INLINE_ARG_BYTES ? inlineArgs : eventDataAllocator.Alloc(size);
	memset(argData, 0, size_t(size));
}

void kaEvent::ReleaseArgBlock() {
	if (argData && argData != inlineArgs) {
		eventDataAllocator.Free(argData);
	}
	argData = nullptr;
}

void kaEvent::CheckArgs(const char *caller, const kaEventDef *evdef, int numargs, const kaEventArg *const *args) {
	if (numargs != evdef->GetNumArgs()) {
		gameCore->Error(CAUSE_INTERNAL, "%s : Wrong number of args for '%s' event.", caller, evdef->GetName());
	}
	const char *format = evdef->GetFormatspec();
	for (int i = 0; i < numargs; i++) {
		const kaEventArg &arg = *args[i];
		const int letter = format[i];
		// a plain 0 stands for no entity and no trace
		const bool none = arg.typeLetter == 'd' && arg.value == 0 && (letter == 'e' || letter == 't');
		if (arg.typeLetter != letter && !none) {
			gameCore->Error(CAUSE_INTERNAL, "%s : Wrong type passed in for arg # %d on '%s' event.", caller, i,
				evdef->GetName());
		}
		if (kaEventDef::ArgSizeForLetter(letter) < 0) {
			gameCore->Error("%s : Invalid arg format '%s' string for '%s' event.", caller, format, evdef->GetName());
		}
	}
}

void kaEvent::StoreArg(int letter, byte *dest, const kaEventArg &arg) {
	switch (letter) {
	case 'd':
	case 'f': {
		const int32_t word = int32_t(arg.value);
		memcpy(dest, &word, sizeof(word));
		break;
	}
	case 'e':
	case 'E': {
		const int32_t spawnId = SpawnIdForEntity(reinterpret_cast<const kaEntity *>(arg.value));
		memcpy(dest, &spawnId, sizeof(spawnId));
		break;
	}
	case 's':
		if (arg.value) {
			kaStr::Copynz(reinterpret_cast<char *>(dest), reinterpret_cast<const char *>(arg.value),
				kaEventDef::STRING_ARG_SIZE);
		}
		break;
	case 'v':
		if (arg.value) {
			memcpy(dest, reinterpret_cast<const void *>(arg.value), 3 * sizeof(float));
		}
		break;
	case 't': {
		const trace_t *trace = reinterpret_cast<const trace_t *>(arg.value);
		if (!trace) {
			break;
		}
		dest[0] = 1;
		PackTrace(dest + 1, *trace, trace->contact.material != nullptr);
		if (trace->contact.material) {
			kaStr::Copynz(reinterpret_cast<char *>(dest + 1 + kaEventDef::TRACE_RECORD_SIZE),
				static_cast<const kaDecl *>(trace->contact.material)->GetName(), kaEventDef::STRING_ARG_SIZE);
		}
		break;
	}
	}
}

kaEvent *kaEvent::Alloc(const kaEventDef *evdef, int numargs, const kaEventArg *const *args) {
	if (FreeEvents.IsListEmpty()) {
		gameCore->Error("kaEvent::Alloc : No more free events");
	}
	// checked before a record is taken, so that an error loses none
	CheckArgs("kaEvent::Alloc", evdef, numargs, args);

	kaEvent *ev = FreeEvents.Next();
	ev->queueNode.Remove();
	ev->eventdef = evdef;
	const int size = evdef->GetArgSize();
	if (size == 0) {
		ev->argData = nullptr;
		return ev;
	}
	ev->TakeArgBlock(size);
	const char *format = evdef->GetFormatspec();
	for (int i = 0; i < numargs; i++) {
		ev->StoreArg(format[i], ev->argData + evdef->GetArgOffset(i), *args[i]);
	}
	return ev;
}

void kaEvent::CopyArgs(const kaEventDef *evdef, int numargs, const kaEventArg *const *args,
	intptr_t data[D_EVENT_MAXARGS]) {
	CheckArgs("kaEvent::CopyArgs", evdef, numargs, args);
	for (int i = 0; i < numargs; i++) {
		data[i] = args[i]->value;
	}
}

void kaEvent::Free() {
	ReleaseArgBlock();
	eventdef = nullptr;
	dueTime = 0;
	object = nullptr;
	objectType = nullptr;
	queueNode.SetOwner(this);
	queueNode.AddToEnd(FreeEvents);
}

void kaEvent::Schedule(kaClass *obj, const kaTypeInfo *type, int time) {
	assert(initialized);
	object = obj;
	objectType = type;

	kaLinkList<kaEvent> *queue = &EventQueue;
	kaEntity *ent = gameCore->AsEntity(obj);
	int now;
	if (ent && gameCore->GetTimeGroup(ent) == 1) {
		now = gameCore->GetTime();
		queue = &FastEventQueue;
	} else {
		now = gameCore->GetTimeGroupTime(0);
	}
	// a delay beyond the clock's range waits for ever rather than wrapping round
	const int64_t due = int64_t(now) + time;
	dueTime = due > INT_MAX ? INT_MAX : due < INT_MIN ? INT_MIN : int(due);

	// an event queued already leaves its place first
	if (kaLinkList<kaEvent> *head = queueNode.ListHead(); head == &EventQueue || head == &FastEventQueue) {
		queueNode.Remove();
		IndexOf(head).Rebuild(*head);
	}
	Enqueue(*queue);
}

kaEvent::QueueIndex &kaEvent::IndexOf(const kaLinkList<kaEvent> *queue) {
	return queue == &FastEventQueue ? fastIndex : slowIndex;
}

void kaEvent::Enqueue(kaLinkList<kaEvent> &queue) {
	// After every event due no later, so equal times run in posting order.
	QueueIndex &index = IndexOf(&queue);
	if (index.unordered && queue.IsListEmpty()) {
		index.Reset();
	}
	if (index.unordered) {
		for (kaLinkList<kaEvent> *node = queue.PrevNode(); node; node = node->PrevNode()) {
			if (node->Owner()->dueTime <= dueTime) {
				queueNode.InsertAfter(*node);
				return;
			}
		}
		queueNode.AddToFront(queue);
		return;
	}
	const int slot = index.After(dueTime);
	if (slot > index.start) {
		queueNode.InsertAfter(EventPool[index.event[slot - 1]].queueNode);
	} else {
		queueNode.AddToFront(queue);
	}
	index.Insert(slot, dueTime, uint16_t(this - EventPool));
}

void kaEvent::CancelEvents(const kaClass *obj, const kaEventDef *evdef) {
	if (!initialized) {
		return;
	}
	for (kaLinkList<kaEvent> *queue : {&EventQueue, &FastEventQueue}) {
		bool freed = false;
		for (kaEvent *ev = queue->Next(), *next; ev; ev = next) {
			next = ev->queueNode.Next();
			if (ev->object == obj && (!evdef || ev->eventdef == evdef)) {
				ev->Free();
				freed = true;
			}
		}
		if (freed) {
			IndexOf(queue).Rebuild(*queue);
		}
	}
}

void kaEvent::ClearEventList() {
	FreeEvents.Clear();
	EventQueue.Clear();
	slowIndex.Reset();
	fastIndex.Reset();
	for (kaEvent &ev : EventPool) {
		ev.Free();
	}
}

void kaEvent::Service(kaLinkList<kaEvent> &queue, int timeGroup, const char *caller) {
	QueueIndex &index = IndexOf(&queue);
	int num = 0;
	while (!queue.IsListEmpty()) {
		kaEvent *ev = queue.Next();
		const int now = timeGroup == 1 ? gameCore->GetTimeGroupTime(1) : gameCore->GetTime();
		if (ev->dueTime > now) {
			break;
		}

		// The handler's words. Vectors and traces are copied out of the
		// block first: their offsets need not suit a kaVec3 or a trace_t.
		const kaEventDef *evdef = ev->eventdef;
		intptr_t words[D_EVENT_MAXARGS] = {};
		kaVec3 vectors[D_EVENT_MAXARGS];
		trace_t traces[D_EVENT_MAXARGS];
		const char *format = evdef->GetFormatspec();
		for (int i = 0; i < evdef->GetNumArgs(); i++) {
			byte *arg = ev->argData + evdef->GetArgOffset(i);
			switch (format[i]) {
			case 'd':
			case 'f':
				words[i] = intptr_t(ReadWord(arg));
				break;
			case 'e':
			case 'E':
				words[i] = reinterpret_cast<intptr_t>(EntityForSpawnId(ReadWord(arg)));
				break;
			case 's':
				arg[kaEventDef::STRING_ARG_SIZE - 1] = '\0';
				words[i] = reinterpret_cast<intptr_t>(arg);
				break;
			case 'v':
				memcpy(&vectors[i], arg, 3 * sizeof(float));
				words[i] = reinterpret_cast<intptr_t>(&vectors[i]);
				break;
			case 't':
				if (arg[0] == 0) {
					words[i] = 0;
					break;
				}
				if (UnpackTrace(arg + 1, traces[i])) {
					char *materialName = reinterpret_cast<char *>(arg + 1 + kaEventDef::TRACE_RECORD_SIZE);
					materialName[kaEventDef::STRING_ARG_SIZE - 1] = '\0';
					traces[i].contact.material = declManager->FindMaterial(materialName, true);
				}
				words[i] = reinterpret_cast<intptr_t>(&traces[i]);
				break;
			default:
				gameCore->Error("%s : Invalid arg format '%s' string for '%s' event.", caller, format,
					evdef->GetName());
			}
		}

		ev->queueNode.Remove();
		if (!index.unordered) {
			assert(index.start < index.end && &EventPool[index.event[index.start]] == ev);
			index.start++;
		}
		assert(ev->object);
		{
			FreeOnExit release{ev};
			ev->object->ProcessEventArgPtr(evdef, words);
		}

		// a handler that keeps posting for now would never let this call end
		if (num >= MAX_EVENTS) {
			gameCore->Error("Event overflow.  Possible infinite loop in script.");
		}
		num++;
	}
}

void kaEvent::ServiceEvents() {
	Service(EventQueue, 0, "kaEvent::ServiceEvents");
}

void kaEvent::ServiceFastEvents() {
	Service(FastEventQueue, 1, "kaEvent::ServiceFastEvents");
}

void kaEvent::Init() {
	common->Printf("Initializing event system\n");
	if (kaEventDef::eventError) {
		gameCore->Error("%s", kaEventDef::eventErrorMsg);
	}
	if (initialized) {
		common->Printf("...already initialized\n");
		ClearEventList();
		return;
	}
	ClearEventList();
	eventDataAllocator.Init();
	common->Printf("...%i event definitions\n", kaEventDef::NumEventCommands());
	initialized = true;
}

void kaEvent::Shutdown() {
	common->Printf("Shutdown event system\n");
	if (!initialized) {
		common->Printf("...not started\n");
		return;
	}
	ClearEventList();
	eventDataAllocator.Shutdown();
	initialized = false;
}

int kaEvent::NumFreeEvents() {
	return FreeEvents.Num();
}

int kaEvent::NumQueuedEvents() {
	return EventQueue.Num();
}

int kaEvent::NumFastQueuedEvents() {
	return FastEventQueue.Num();
}

// ------------------------------------------------------------ save games

namespace {

// The trace record of a save game: 13 fields, the contents twice and no
// entity number. The material word only says whether there is one.
void WriteTraceRecord(kaSaveGame *savefile, const trace_t &trace, bool hasMaterial) {
	savefile->WriteFloat(trace.fraction);
	savefile->WriteVec3(trace.endPos);
	savefile->WriteMat3(trace.endAxis);
	savefile->WriteInt(int(trace.contact.type));
	savefile->WriteVec3(trace.contact.point);
	savefile->WriteVec3(trace.contact.normal);
	savefile->WriteFloat(trace.contact.dist);
	savefile->WriteInt(trace.contact.contents);
	savefile->WriteInt(hasMaterial ? 1 : 0);
	savefile->WriteInt(trace.contact.contents);
	savefile->WriteInt(trace.contact.modelFeature);
	savefile->WriteInt(trace.contact.trmFeature);
	savefile->WriteInt(trace.contact.id);
}

// Returns whether the record had a material.
bool ReadTraceRecord(kaRestoreGame *savefile, trace_t &trace) {
	int type, material;
	savefile->ReadFloat(trace.fraction);
	savefile->ReadVec3(trace.endPos);
	savefile->ReadMat3(trace.endAxis);
	savefile->ReadInt(type);
	if (type < CONTACT_NONE || type > CONTACT_TRM_VERTEX) {
		savefile->Error("kaEvent::RestoreTrace: invalid contact type %d", type);
	}
	trace.contact.type = contactType_t(type);
	savefile->ReadVec3(trace.contact.point);
	savefile->ReadVec3(trace.contact.normal);
	savefile->ReadFloat(trace.contact.dist);
	savefile->ReadInt(trace.contact.contents);
	savefile->ReadInt(material);
	savefile->ReadInt(trace.contact.contents);
	savefile->ReadInt(trace.contact.modelFeature);
	savefile->ReadInt(trace.contact.trmFeature);
	savefile->ReadInt(trace.contact.id);
	trace.contact.material = nullptr;
	trace.contact.entityNum = 0;
	return material != 0;
}

}  // namespace

void kaEvent::SaveTrace(kaSaveGame *savefile, const trace_t &trace) {
	WriteTraceRecord(savefile, trace, trace.contact.material != nullptr);
}

void kaEvent::RestoreTrace(kaRestoreGame *savefile, trace_t &trace) {
	ReadTraceRecord(savefile, trace);
}

void kaEvent::SaveArgs(kaSaveGame *savefile) const {
	const char *format = eventdef->GetFormatspec();
	for (int i = 0; i < eventdef->GetNumArgs(); i++) {
		const byte *arg = argData + eventdef->GetArgOffset(i);
		switch (format[i]) {
		case 'd':
		case 'e':
		case 'E':
			savefile->WriteInt(ReadWord(arg));
			break;
		case 'f': {
			float value;
			memcpy(&value, arg, sizeof(value));
			savefile->WriteFloat(value);
			break;
		}
		case 'v': {
			kaVec3 value;
			memcpy(&value, arg, sizeof(value));
			savefile->WriteVec3(value);
			break;
		}
		case 's': {
			char text[kaEventDef::STRING_ARG_SIZE];
			kaStr::Copynz(text, reinterpret_cast<const char *>(arg), sizeof(text));
			savefile->WriteString(text);
			break;
		}
		case 't': {
			const bool present = arg[0] != 0;
			savefile->WriteBool(present);
			if (!present) {
				break;
			}
			trace_t trace;
			const bool hasMaterial = UnpackTrace(arg + 1, trace);
			WriteTraceRecord(savefile, trace, hasMaterial);
			if (hasMaterial) {
				savefile->Write(arg + 1 + kaEventDef::TRACE_RECORD_SIZE, kaEventDef::STRING_ARG_SIZE);
			}
			break;
		}
		}
	}
}

void kaEvent::RestoreArgs(kaRestoreGame *savefile, const kaEventDef *evdef, byte *block) {
	const char *format = evdef->GetFormatspec();
	kaStr text;
	for (int i = 0; i < evdef->GetNumArgs(); i++) {
		byte *arg = block + evdef->GetArgOffset(i);
		switch (format[i]) {
		case 'd':
		case 'e':
		case 'E': {
			int word;
			savefile->ReadInt(word);
			memcpy(arg, &word, sizeof(word));
			break;
		}
		case 'f': {
			float value;
			savefile->ReadFloat(value);
			memcpy(arg, &value, sizeof(value));
			break;
		}
		case 'v': {
			kaVec3 value;
			savefile->ReadVec3(value);
			memcpy(arg, &value, sizeof(value));
			break;
		}
		case 's':
			savefile->ReadString(text);
			kaStr::Copynz(reinterpret_cast<char *>(arg), text.c_str(), kaEventDef::STRING_ARG_SIZE);
			break;
		case 't': {
			bool present;
			savefile->ReadBool(present);
			arg[0] = present ? 1 : 0;
			if (!present) {
				break;
			}
			trace_t trace;
			const bool hasMaterial = ReadTraceRecord(savefile, trace);
			PackTrace(arg + 1, trace, hasMaterial);
			if (hasMaterial) {
				byte *name = arg + 1 + kaEventDef::TRACE_RECORD_SIZE;
				savefile->Read(name, kaEventDef::STRING_ARG_SIZE);
				name[kaEventDef::STRING_ARG_SIZE - 1] = 0;
			}
			break;
		}
		}
	}
}

void kaEvent::SaveQueue(kaSaveGame *savefile, kaLinkList<kaEvent> &queue, bool rawBlocks) {
	savefile->WriteInt(queue.Num());
	for (const kaEvent *ev = queue.Next(); ev; ev = ev->queueNode.Next()) {
		savefile->WriteInt(ev->dueTime);
		savefile->WriteString(ev->eventdef->GetName());
		savefile->WriteString(ev->objectType->classname);
		savefile->WriteObject(ev->object);
		const int size = ev->eventdef->GetArgSize();
		savefile->WriteInt(size);
		if (!size) {
			continue;
		}
		// the block is the same bytes on every target: no pointers, and
		// the trace is packed field by field
		if (rawBlocks) {
			savefile->Write(ev->argData, size);
		} else {
			ev->SaveArgs(savefile);
		}
	}
}

void kaEvent::RestoreQueue(kaRestoreGame *savefile, kaLinkList<kaEvent> &queue, bool rawBlocks) {
	int num;
	savefile->ReadInt(num);
	if (num < 0) {
		savefile->Error("kaEvent::Restore: invalid event count %d", num);
	}
	kaStr name, classname;
	for (int i = 0; i < num; i++) {
		if (FreeEvents.IsListEmpty()) {
			savefile->Error("kaEvent::Restore : No more free events");
		}
		// read whole before a record is taken, so that an error leaves no
		// half-made event in a queue
		int dueTime, size;
		kaClass *object;
		savefile->ReadInt(dueTime);
		savefile->ReadString(name);
		const kaEventDef *evdef = kaEventDef::FindEvent(name.c_str());
		if (!evdef) {
			savefile->Error("kaEvent::Restore: unknown event '%s'", name.c_str());
		}
		savefile->ReadString(classname);
		const kaTypeInfo *type = kaClass::GetClass(classname.c_str());
		if (!type) {
			savefile->Error("kaEvent::Restore: unknown class '%s' on event '%s'", classname.c_str(), name.c_str());
		}
		savefile->ReadObject(object);
		savefile->ReadInt(size);
		if (size != evdef->GetArgSize()) {
			savefile->Error("kaEvent::Restore: arg size (%i) doesn't match saved arg size(%d) on event '%s'",
				evdef->GetArgSize(), size, name.c_str());
		}

		byte *block = nullptr;
		if (size) {
			block = eventDataAllocator.Alloc(size);
			memset(block, 0, size);
			try {
				if (rawBlocks) {
					savefile->Read(block, size);
				} else {
					RestoreArgs(savefile, evdef, block);
				}
			} catch (...) {
				eventDataAllocator.Free(block);
				throw;
			}
		}
		// an event whose object was not saved has nothing to run on
		if (!object) {
			gameCore->Warning("kaEvent::Restore: event '%s' has no object and is dropped", name.c_str());
			if (block) {
				eventDataAllocator.Free(block);
			}
			continue;
		}

		kaEvent *ev = FreeEvents.Next();
		ev->queueNode.Remove();
		ev->eventdef = evdef;
		ev->argData = block;
		if (block && size <= INLINE_ARG_BYTES) {
			ev->argData = ev->inlineArgs;
			memcpy(ev->inlineArgs, block, size_t(size));
			eventDataAllocator.Free(block);
		}
		ev->dueTime = dueTime;
		ev->object = object;
		ev->objectType = type;
		// appended as saved; an event due before the last one leaves the
		// queue out of due order until it empties
		const kaLinkList<kaEvent> *last = queue.PrevNode();
		if (last && last->Owner()->dueTime > dueTime) {
			IndexOf(&queue).unordered = true;
			ev->queueNode.AddToEnd(queue);
		} else {
			ev->Enqueue(queue);
		}
	}
}

void kaEvent::Save(kaSaveGame *savefile) {
	SaveQueue(savefile, EventQueue, false);
	SaveQueue(savefile, FastEventQueue, true);
}

void kaEvent::Restore(kaRestoreGame *savefile) {
	RestoreQueue(savefile, EventQueue, false);
	RestoreQueue(savefile, FastEventQueue, true);
}
