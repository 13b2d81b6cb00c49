// The run-time type registry and the base of every game object.
//
// Every game class registers one static kaTypeInfo. When the game starts,
// kaClass::Init places the classes in a tree and numbers them depth-first, so
// that "is a kind of" is a range test, builds one handler map per class that
// adds handlers (indexed by event number), and from then on finds classes by
// name with a binary search. Objects are made by class name through the
// registry and spawned through their class chain, root class first.
//
// A game class follows one pattern:
//
//   // in its header
//   class kaDoor : public kaMover {
//   public:
//       KA_GAME_CLASS(kaDoor);
//       void Spawn();
//       void Event_Open(float delay);
//   };
//
//   // in its source file
//   const kaEventDef EV_Open("open", "f");
//   KA_GAME_CLASS_DEFINE(kaDoor, kaMover)
//       KA_GAME_EVENT(EV_Open, kaDoor::Event_Open)
//   KA_GAME_CLASS_END
//
// (KA_GAME_ABSTRACT_DEFINE in place of KA_GAME_CLASS_DEFINE for a class that
// cannot be made). Spawn, Save and Restore are plain members: a class that does
// not declare one uses its superclass's, which then runs only once.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "kalib/Lib.h"
#include "kalib/containers/Hierarchy.h"
#include "kalib/containers/List.h"
#include "vesk/gamesys/Event.h"
#include "vesk/gamesys/EventCall.h"

class kaCmdArgs;
class kaClass;
class kaRestoreGame;
class kaSaveGame;

// What an allocation failure throws while a game object is made.
class kaAllocError : public kaException {
public:
	explicit kaAllocError(const char *text = "") : kaException(text, ERR_GAME) {}
};

typedef void (kaClass::*classSpawnFunc_t)();
typedef void (kaClass::*classSaveFunc_t)(kaSaveGame *savefile) const;
typedef void (kaClass::*classRestoreFunc_t)(kaRestoreGame *savefile);

// One entry of a class's static event table: the event and the caller of the
// handler (with the call shape it was made for). A table ends with a null event.
struct kaEventFuncEntry {
	const kaEventDef *event;
	eventCallback_t handler;
	unsigned int signature;
};

// A class's table is declared as kaEventFunc<that class>; every table has one layout.
template <class type>
using kaEventFunc = kaEventFuncEntry;

class kaTypeInfo {
public:
	const char *classname;
	const char *superclassName;
	kaClass *(*createFunc)();
	classSpawnFunc_t spawnFunc;
	classSaveFunc_t saveFunc;
	classRestoreFunc_t restoreFunc;
	const kaEventFuncEntry *eventTable;
	eventCallback_t *handlerMap;  // by event number; null until Init
	kaTypeInfo *superType;
	kaTypeInfo *nextType;
	bool ownsHandlerMap;
	int typeNumber;
	int lastDescendant;
	kaHierarchy<kaTypeInfo> hierarchyNode;

	// Registers the class during static construction, in any order.
	kaTypeInfo(const char *classname, const char *superclass, const kaEventFuncEntry *eventCallbacks,
		kaClass *(*CreateInstance)(), classSpawnFunc_t Spawn, classSaveFunc_t Save, classRestoreFunc_t Restore);
	~kaTypeInfo();
	kaTypeInfo(const kaTypeInfo &) = delete;
	kaTypeInfo &operator=(const kaTypeInfo &) = delete;

	// Places the class below its superclass and builds or shares its handler map.
	void Init();
	// Frees an owned map and clears the numbers; the node stays in the tree.
	void Shutdown();

	bool IsType(const kaTypeInfo &superclass) const {
		return typeNumber >= superclass.typeNumber && typeNumber <= superclass.lastDescendant;
	}
	// Inline: a script's event call asks this before every dispatch.
	bool RespondsTo(const kaEventDef &ev) const {
		assert(kaEvent::initialized);
		assert(handlerMap);
		return handlerMap[ev.GetEventNumber()] != nullptr;
	}
};

class kaClass {
public:
	static kaTypeInfo Type;
	static const kaEventFunc<kaClass> eventCallbacks[];
	static kaClass *CreateInstance();

	virtual kaTypeInfo *GetType() const;
	virtual ~kaClass();

	void Spawn() {}
	void Save(kaSaveGame *) const {}
	void Restore(kaRestoreGame *) {}

	// Game objects come from the engine heap behind a 16-byte prefix that
	// holds the block's size and keeps the object maximally aligned.
	void *operator new(size_t size);
	void *operator new(size_t size, int, int, char *, int);
	void operator delete(void *ptr);
	void operator delete(void *ptr, int, int, char *, int);

	// Runs each distinct Spawn of the class chain once, root class first.
	void CallSpawn();
	bool IsType(const kaTypeInfo &c) const { return GetType()->IsType(c); }
	const char *GetClassname() const { return GetType()->classname; }
	const char *GetSuperclass() const { return GetType()->superclassName; }
	bool RespondsTo(const kaEventDef &ev) const { return GetType()->RespondsTo(ev); }

	// Queue the event to run after a delay; false when the event system is
	// not started or the class has no handler for it.
	bool PostEventMS(const kaEventDef *ev, int time);
	bool PostEventMS(const kaEventDef *ev, int time, const kaEventArg &arg1);
	bool PostEventMS(const kaEventDef *ev, int time, const kaEventArg &arg1, const kaEventArg &arg2);
	bool PostEventMS(const kaEventDef *ev, int time, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3);
	bool PostEventMS(const kaEventDef *ev, int time, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3, const kaEventArg &arg4);
	bool PostEventMS(const kaEventDef *ev, int time, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5);
	bool PostEventMS(const kaEventDef *ev, int time, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6);
	bool PostEventMS(const kaEventDef *ev, int time, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6,
		const kaEventArg &arg7);
	bool PostEventMS(const kaEventDef *ev, int time, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6,
		const kaEventArg &arg7, const kaEventArg &arg8);

	// The same with the delay in seconds, cut to whole milliseconds.
	bool PostEventSec(const kaEventDef *ev, float time);
	bool PostEventSec(const kaEventDef *ev, float time, const kaEventArg &arg1);
	bool PostEventSec(const kaEventDef *ev, float time, const kaEventArg &arg1, const kaEventArg &arg2);
	bool PostEventSec(const kaEventDef *ev, float time, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3);
	bool PostEventSec(const kaEventDef *ev, float time, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3, const kaEventArg &arg4);
	bool PostEventSec(const kaEventDef *ev, float time, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5);
	bool PostEventSec(const kaEventDef *ev, float time, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6);
	bool PostEventSec(const kaEventDef *ev, float time, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6,
		const kaEventArg &arg7);
	bool PostEventSec(const kaEventDef *ev, float time, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6,
		const kaEventArg &arg7, const kaEventArg &arg8);

	// Run the event at once; false when the class has no handler for it.
	bool ProcessEvent(const kaEventDef *ev);
	bool ProcessEvent(const kaEventDef *ev, const kaEventArg &arg1);
	bool ProcessEvent(const kaEventDef *ev, const kaEventArg &arg1, const kaEventArg &arg2);
	bool ProcessEvent(const kaEventDef *ev, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3);
	bool ProcessEvent(const kaEventDef *ev, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3, const kaEventArg &arg4);
	bool ProcessEvent(const kaEventDef *ev, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5);
	bool ProcessEvent(const kaEventDef *ev, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6);
	bool ProcessEvent(const kaEventDef *ev, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6,
		const kaEventArg &arg7);
	bool ProcessEvent(const kaEventDef *ev, const kaEventArg &arg1, const kaEventArg &arg2,
		const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6,
		const kaEventArg &arg7, const kaEventArg &arg8);

	// Calls the handler with eight argument words (ints, float bits, entity
	// pointers, pointers to texts, vectors and traces), in the time group of
	// an entity; false when the class has no handler.
	bool ProcessEventArgPtr(const kaEventDef *ev, const intptr_t *data);
	void CancelEvents(const kaEventDef *ev);

	void Event_Remove();
	void Event_SafeRemove();

	static void Init();
	static void Shutdown();
	static kaTypeInfo *GetClass(const char *name);
	static kaTypeInfo *GetType(int typeNumber);
	static kaClass *CreateInstance(const char *name);
	static int GetNumTypes() { return types.Num(); }
	static int GetTypeNumBits() { return typeNumBits; }
	static bool IsInitialized() { return initialized; }

	// Handlers of "game_memory" and "listClasses".
	static void DisplayInfo_f(const kaCmdArgs &args);
	static void ListClasses_f(const kaCmdArgs &args);

	// Makes a T for CreateInstance; null when the allocation fails.
	template <class T>
	static kaClass *Construct() {
		try {
			return new T;
		} catch (kaAllocError &) {
			return nullptr;
		}
	}
	// What an abstract class's CreateInstance does: the game error.
	[[noreturn]] static void AbstractInstance(const char *classname);

	static const int OBJECT_PREFIX = 16;  // bytes in front of every game object

	static bool initialized;
	static kaList<kaTypeInfo *> types;     // in name order
	static kaList<kaTypeInfo *> typenums;  // by type number
	static int typeNumBits;
	static int memused;
	static int numobjects;

private:
	classSpawnFunc_t CallSpawnFunc(kaTypeInfo *cls);
	bool PostEventArgs(const kaEventDef *ev, int time, int numargs, const kaEventArg *const *args);
	bool ProcessEventArgs(const kaEventDef *ev, int numargs, const kaEventArg *const *args);
};

extern const kaEventDef EV_Remove;
extern const kaEventDef EV_SafeRemove;

// Bytes of all handler maps allocated.
extern int eventCallbackMemory;

// In the class body: the type record, the event table, the factory and GetType.
#define KA_GAME_CLASS(nameofclass)                             \
public:                                                        \
	static kaTypeInfo Type;                                    \
	static const kaEventFunc<nameofclass> eventCallbacks[];   \
	static kaClass *CreateInstance();                          \
	kaTypeInfo *GetType() const override

// The type record and GetType; the superclass's name comes as text, so that
// the root's "NULL" is not taken for the macro.
#define KA_GAME_CLASS_RECORD(nameofclass, superclassText)                                                      \
	kaTypeInfo nameofclass::Type(#nameofclass, superclassText, nameofclass::eventCallbacks,                       \
		nameofclass::CreateInstance, static_cast<classSpawnFunc_t>(&nameofclass::Spawn),                        \
		static_cast<classSaveFunc_t>(&nameofclass::Save), static_cast<classRestoreFunc_t>(&nameofclass::Restore)); \
	kaTypeInfo *nameofclass::GetType() const {                                                                  \
		return &(nameofclass::Type);                                                                            \
	}

// In the source file: the records of a class that can be made, then its events.
#define KA_GAME_CLASS_DEFINE(nameofclass, nameofsuperclass) \
	KA_GAME_CLASS_RECORD(nameofclass, #nameofsuperclass)    \
	kaClass *nameofclass::CreateInstance() {                \
		return kaClass::Construct<nameofclass>();           \
	}                                                       \
	const kaEventFunc<nameofclass> nameofclass::eventCallbacks[] = {

// The same for a class that cannot be made: its factory raises the game error.
#define KA_GAME_ABSTRACT_DEFINE(nameofclass, nameofsuperclass) \
	KA_GAME_CLASS_RECORD(nameofclass, #nameofsuperclass)       \
	kaClass *nameofclass::CreateInstance() {                   \
		kaClass::AbstractInstance(#nameofclass);               \
	}                                                          \
	const kaEventFunc<nameofclass> nameofclass::eventCallbacks[] = {

#define KA_GAME_EVENT(eventdef, handler) \
	{&(eventdef), &kaEventCaller<&handler>::Call, kaEventCaller<&handler>::signature},

#define KA_GAME_CLASS_END \
	{nullptr, nullptr, 0} \
	}                     \
	;
