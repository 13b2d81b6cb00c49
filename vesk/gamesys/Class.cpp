// The run-time type registry, object allocation and spawning.
#include "vesk/gamesys/Class.h"

#include <cassert>
#include <cstring>

#include "kalib/CmdArgs.h"
#include "kalib/Heap.h"
#include "kalib/Str.h"
#include "vesk/gamesys/GameCore.h"

namespace {

// The records in name order. Constant-initialised: records of other files
// may register before this file's dynamic initialisation has run.
kaTypeInfo *typelist;
// The root of the class tree; first touched by kaClass::Init.
kaHierarchy<kaTypeInfo> classHierarchy;

}  // namespace

// Running total of bytes in the handler maps. kaTypeInfo::Init adds each map it allocates, and a
// map shared with a superclass adds nothing.
int eventCallbackMemory;

bool kaClass::initialized;
// In name order, as GetClass's binary search requires.
kaList<kaTypeInfo *> kaClass::types;
// The same records, indexed by typeNumber.
kaList<kaTypeInfo *> kaClass::typenums;
int kaClass::typeNumBits;
// Counts the size prefix of each object along with the object.
int kaClass::memused;
int kaClass::numobjects;

const kaEventDef EV_Remove("<immediateremove>", nullptr);
const kaEventDef EV_SafeRemove("remove", nullptr);

KA_GAME_ABSTRACT_DEFINE(kaClass, NULL)
	KA_GAME_EVENT(EV_Remove, kaClass::Event_Remove)
	KA_GAME_EVENT(EV_SafeRemove, kaClass::Event_SafeRemove)
KA_GAME_CLASS_END

// ------------------------------------------------------------ type records

kaTypeInfo::kaTypeInfo(const char *classname, const char *superclass, const kaEventFuncEntry *eventCallbacks,
	kaClass *(*CreateInstance)(), classSpawnFunc_t Spawn, classSaveFunc_t Save, classRestoreFunc_t Restore)
	: classname(classname), superclassName(superclass), createFunc(CreateInstance), spawnFunc(Spawn),
	  saveFunc(Save), restoreFunc(Restore), eventTable(eventCallbacks), handlerMap(nullptr), superType(nullptr),
	  nextType(nullptr), ownsHandlerMap(false), typeNumber(0), lastDescendant(0) {
	hierarchyNode.SetOwner(this);

	// If the superclass has not registered yet, superType stays null and that class's constructor
	// fills it in later, in the loop below.
	for (kaTypeInfo *type = typelist; type; type = type->nextType) {
		if (strcmp(type->classname, superclassName) == 0) {
			superType = type;
			break;
		}
	}

	// static construction runs in no set order across files: subclasses
	// registered before this class get it as their superclass now
	for (kaTypeInfo *type = typelist; type; type = type->nextType) {
		// kaClass is the root and must keep a null superclass, so it is never matched here.
		if (!type->superType && strcmp(type->superclassName, classname) == 0 &&
			strcmp(type->classname, "kaClass") != 0) {
			type->superType = this;
		}
	}

	// insert points at the link to change rather than at a record, so a new first entry needs no
	// special case. Names must be unique.
	kaTypeInfo **insert = &typelist;
	while (*insert) {
		const int order = kaStr::Cmp(classname, (*insert)->classname);
		assert(order != 0);
		if (order < 0) {
			break;
		}
		insert = &(*insert)->nextType;
	}
	nextType = *insert;
	*insert = this;
}

kaTypeInfo::~kaTypeInfo() {
	Shutdown();
	hierarchyNode.RemoveFromHierarchy();
}

// Links the class into the tree and builds its handler map. A non-null handlerMap marks a class as
// done, so list order does not matter and no class is set up twice.
void kaTypeInfo::Init() {
	if (handlerMap) {
		return;
	}
	// The superclass goes first, because its map may be shared below.
	if (superType && !superType->handlerMap) {
		superType->Init();
	}

	hierarchyNode.AttachToParent(superType ? superType->hierarchyNode : classHierarchy);
	// For now lastDescendant only counts descendants; kaClass::Init turns it into a type number.
	for (kaTypeInfo *type = superType; type; type = type->superType) {
		type->lastDescendant++;
	}

	// a class that adds no handlers answers through its superclass's map
	if ((!eventTable || !eventTable[0].event) && superType) {
		// The map is borrowed. ownsHandlerMap stays false, so Shutdown does not delete it a second
		// time.
		handlerMap = superType->handlerMap;
		return;
	}

	ownsHandlerMap = true;
	const int num = kaEventDef::NumEventCommands();
	// The parentheses zero the array, so an event that no class handles has a null entry.
	handlerMap = new eventCallback_t[num]();
	eventCallbackMemory += int(sizeof(eventCallback_t)) * num;

	// the class's own handlers first, then its ancestors' for the rest
	bool *filled = new bool[num]();
	for (kaTypeInfo *type = this; type; type = type->superType) {
		for (const kaEventFuncEntry *def = type->eventTable; def && def->event; def++) {
			const int n = def->event->GetEventNumber();
			// a handler's parameters must be the event's arguments
			assert(def->signature == def->event->GetSignatureIndex());
			// A separate flag is used instead of a null test on the map, so that a null handler in
			// a subclass's table still hides the ancestor's handler.
			if (!filled[n]) {
				filled[n] = true;
				handlerMap[n] = def->handler;
			}
		}
	}
	delete[] filled;
}

void kaTypeInfo::Shutdown() {
	if (ownsHandlerMap && handlerMap) {
		delete[] handlerMap;
	}
	// Cleared for borrowed maps too, which lets a later Init build everything again.
	handlerMap = nullptr;
	typeNumber = 0;
	lastDescendant = 0;
}

// ------------------------------------------------------------ the registry

void kaClass::Init() {
	common->Printf("Initializing class hierarchy\n");
	if (initialized) {
		common->Printf("...already initialized\n");
		return;
	}

	int num = 0;
	for (kaTypeInfo *type = typelist; type; type = type->nextType) {
		type->Init();
		num++;
	}

	// depth-first numbers: a class and its descendants form one run
	int typeNum = 0;
	for (kaTypeInfo *type = classHierarchy.GetNext(); type; type = type->hierarchyNode.GetNext()) {
		type->typeNumber = typeNum++;
		// Class number 5 with 3 descendants ends at 8, so a type belongs to it exactly when its
		// number lies between 5 and 8.
		type->lastDescendant += type->typeNumber;
	}

	// floor(log2(num)) + 1, from the exponent of num as a float
	const float count = float(num);
	uint32_t bits;
	memcpy(&bits, &count, sizeof(bits));
	// For 100 classes the float's exponent is 6, which gives 7 bits, enough for the numbers 0 to
	// 99.
	typeNumBits = int((bits >> 23) & 0xff) - 127 + 1;

	types.SetGranularity(1);
	typenums.SetGranularity(1);
	typenums.SetNum(num);
	for (kaTypeInfo *type = typelist; type; type = type->nextType) {
		// typelist is already sorted by name, so appending in its order keeps types sorted.
		types.Append(type);
		typenums[type->typeNumber] = type;
	}

	initialized = true;
	common->Printf("...%i classes, %i bytes for event callbacks\n", types.Num(), eventCallbackMemory);
}

void kaClass::Shutdown() {
	// The records themselves stay registered in typelist; only what Init derived from them is
	// dropped.
	for (kaTypeInfo *type = typelist; type; type = type->nextType) {
		type->Shutdown();
	}
	// the maps are gone: a later Init counts afresh
	eventCallbackMemory = 0;
	types.Clear();
	typenums.Clear();
	initialized = false;
}

kaTypeInfo *kaClass::GetClass(const char *name) {
	// Before Init the sorted list is empty, so the records are walked one by one.
	if (!initialized) {
		for (kaTypeInfo *type = typelist; type; type = type->nextType) {
			if (strcmp(type->classname, name) == 0) {
				return type;
			}
		}
		return nullptr;
	}
	int low = 0, high = types.Num() - 1;
	while (low <= high) {
		const int mid = (low + high) / 2;
		// Must be the comparison that sorted typelist, or the search could miss existing names.
		const int order = kaStr::Cmp(types[mid]->classname, name);
		if (order == 0) {
			return types[mid];
		}
		if (order > 0) {
			high = mid - 1;
		} else {
			low = mid + 1;
		}
	}
	return nullptr;
}

kaTypeInfo *kaClass::GetType(int typeNumber) {
	if (!initialized) {
		for (kaTypeInfo *type = typelist; type; type = type->nextType) {
			if (type->typeNumber == typeNumber) {
				return type;
			}
		}
		return nullptr;
	}
	if (typeNumber < 0 || typeNumber >= types.Num()) {
		return nullptr;
	}
	return typenums[typeNumber];
}

// An unknown name gives null, so callers have to test the result.
kaClass *kaClass::CreateInstance(const char *name) {
	const kaTypeInfo *type = GetClass(name);
	if (!type) {
		return nullptr;
	}
	return type->createFunc();
}

void kaClass::AbstractInstance(const char *classname) {
	// no class of the name can be made
	gameCore->Error(CAUSE_NOT_FOUND, "Cannot instantiate abstract class %s.", classname);
	// the compiler cannot see through the virtual call that Error never returns
	throw kaException(classname, ERR_GAME);
}

void kaClass::DisplayInfo_f(const kaCmdArgs &) {
	common->Printf("Class memory status: %i bytes allocated in %i objects\n", memused, numobjects);
}

void kaClass::ListClasses_f(const kaCmdArgs &) {
	common->Printf("%-24s %-24s %-6s %-6s\n", "Classname", "Superclass", "Type", "Subclasses");
	common->Printf("----------------------------------------------------------------------\n");
	for (int i = 0; i < types.Num(); i++) {
		const kaTypeInfo *type = types[i];
		// The difference is the number of descendants, direct and indirect.
		common->Printf("%-24s %-24s %6d %6d\n", type->classname, type->superclassName, type->typeNumber,
			type->lastDescendant - type->typeNumber);
	}
	common->Printf("...%d classes", types.Num());
}

// ------------------------------------------------------------ objects

kaClass::~kaClass() {
	// Events still queued for this object must not be delivered after it is gone.
	kaEvent::CancelEvents(this);
}

void *kaClass::operator new(size_t s) {
	const int size = int(s) + OBJECT_PREFIX;
	byte *block = static_cast<byte *>(Mem_Alloc16(size));
	if (!block) {
		throw kaAllocError("kaClass::operator new: out of memory");
	}
	// The block's full size is stored in front of the object, because operator delete receives
	// only a pointer and needs the size to correct memused.
	memcpy(block, &size, sizeof(size));
	memused += size;
	numobjects++;
	return block + OBJECT_PREFIX;
}

void *kaClass::operator new(size_t s, int, int, char *, int) {
	return operator new(s);
}

void kaClass::operator delete(void *ptr) {
	if (!ptr) {
		return;
	}
	byte *block = static_cast<byte *>(ptr) - OBJECT_PREFIX;
	int size;
	memcpy(&size, block, sizeof(size));
	memused -= size;
	numobjects--;
	Mem_Free16(block);
}

// Pairs with the operator new that takes the same extra arguments; C++ calls it when a constructor
// throws during such a new.
void kaClass::operator delete(void *ptr, int, int, char *, int) {
	operator delete(ptr);
}

void kaClass::CallSpawn() {
	CallSpawnFunc(GetType());
}

// Runs the Spawn functions from the root class down, so a superclass is ready before its
// subclass's Spawn starts. A class without its own Spawn carries its superclass's pointer, and the
// comparison keeps that function from running twice.
classSpawnFunc_t kaClass::CallSpawnFunc(kaTypeInfo *cls) {
	if (cls->superType) {
		const classSpawnFunc_t func = CallSpawnFunc(cls->superType);
		if (func == cls->spawnFunc) {
			// the class inherited its superclass's Spawn, which has run
			return func;
		}
	}
	(this->*cls->spawnFunc)();
	return cls->spawnFunc;
}

void kaClass::Event_Remove() {
	// The object no longer exists after this, so nothing may touch a member.
	delete this;
}

void kaClass::Event_SafeRemove() {
	// Queues the deletion, so an object can ask for its own removal while one of its methods is
	// still running.
	PostEventMS(&EV_Remove, 0);
}
