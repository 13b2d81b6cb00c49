// Game objects: making them by name, their memory, spawning through the
// class chain, and the handler maps their classes build.
#include <cstddef>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "GameCoreDouble.h"
#include "kalib/CmdArgs.h"

namespace {

// Small class trees are registered with the class macros, then created by name, spawned, sent
// events and deleted. Spawn functions append to one global string, so a test has to clear it
// before CallSpawn, while the event handlers write to a string inside their own object. The memory
// and object counts are static members of kaClass, so a test must delete what it creates for the
// next count to hold. The last part builds a type record by hand and expects the class system to
// die on it at start.
std::string spawned;

const kaEventDef EV_One("one");
const kaEventDef EV_Two("two");
const kaEventDef EV_Three("three", "f");

}  // namespace

// A -> B (no Spawn of its own) -> C
class kaSpawnA : public kaClass {
public:
	KA_GAME_CLASS(kaSpawnA);
	void Spawn() { spawned += "A"; }
};
class kaSpawnB : public kaSpawnA {
public:
	KA_GAME_CLASS(kaSpawnB);
	// Gives this class a size of its own, so a wrong size in the memory count shows up.
	char payload[40];
};
class kaSpawnC : public kaSpawnB {
public:
	KA_GAME_CLASS(kaSpawnC);
	void Spawn() { spawned += "C"; }
	// Asks for a stricter place than the 40 byte payload before it would give, so the address test
	// depends on both the member's offset and the object's start.
	alignas(16) float aligned[4];
};

// Registered as abstract, so asking for it by name raises a game error and does not return null.
class kaAbstractThing : public kaClass {
public:
	KA_GAME_CLASS(kaAbstractThing);
};

// Its construction fails the way an allocation failure does.
class kaFailing : public kaClass {
public:
	KA_GAME_CLASS(kaFailing);
	// When a constructor throws, C++ destroys the finished base part and calls the operator delete
	// that matches the new, and this is how the counted memory is given back.
	kaFailing() { throw kaAllocError("no memory"); }
};

// Handlers: the base handles one, two and three; the override replaces one;
// the sharer adds nothing.
class kaHandlerBase : public kaClass {
public:
	KA_GAME_CLASS(kaHandlerBase);
	void Event_One() { calls += "base one;"; }
	void Event_Two() { calls += "base two;"; }
	void Event_Three(float value) { calls += "base three " + std::to_string(value) + ";"; }
	std::string calls;
};
class kaHandlerOverride : public kaHandlerBase {
public:
	KA_GAME_CLASS(kaHandlerOverride);
	// Hides the base's function without overriding it, since neither is virtual. Which one runs is
	// decided by the entry in the class's handler map.
	void Event_One() { calls += "override one;"; }
};
class kaHandlerShare : public kaHandlerBase {
public:
	KA_GAME_CLASS(kaHandlerShare);
};

KA_GAME_CLASS_DEFINE(kaSpawnA, kaClass)
KA_GAME_CLASS_END
KA_GAME_CLASS_DEFINE(kaSpawnB, kaSpawnA)
KA_GAME_CLASS_END
KA_GAME_CLASS_DEFINE(kaSpawnC, kaSpawnB)
KA_GAME_CLASS_END
KA_GAME_ABSTRACT_DEFINE(kaAbstractThing, kaClass)
KA_GAME_CLASS_END
KA_GAME_CLASS_DEFINE(kaFailing, kaClass)
KA_GAME_CLASS_END
KA_GAME_CLASS_DEFINE(kaHandlerBase, kaClass)
	KA_GAME_EVENT(EV_One, kaHandlerBase::Event_One)
	KA_GAME_EVENT(EV_Two, kaHandlerBase::Event_Two)
	KA_GAME_EVENT(EV_Three, kaHandlerBase::Event_Three)
KA_GAME_CLASS_END
KA_GAME_CLASS_DEFINE(kaHandlerOverride, kaHandlerBase)
	KA_GAME_EVENT(EV_One, kaHandlerOverride::Event_One)
KA_GAME_CLASS_END
KA_GAME_CLASS_DEFINE(kaHandlerShare, kaHandlerBase)
KA_GAME_CLASS_END

namespace {

class ClassTest : public GameTest {};

TEST_F(ClassTest, SpawnRunsEachDistinctSpawnOnceRootFirst) {
	struct Case {
		const char *classname;
		const char *spawns;
	};
	// kaSpawnB expects a single "A" although both it and its superclass carry that spawn function:
	// a function equal to the superclass's must not run a second time.
	const Case cases[] = {{"kaSpawnA", "A"}, {"kaSpawnB", "A"}, {"kaSpawnC", "AC"}};
	for (const Case &c : cases) {
		kaClass *obj = kaClass::CreateInstance(c.classname);
		ASSERT_NE(obj, nullptr) << c.classname;
		EXPECT_STREQ(obj->GetClassname(), c.classname);
		// Cleared after the object is made, so the string holds the work of CallSpawn alone and
		// nothing from the case before.
		spawned.clear();
		obj->CallSpawn();
		EXPECT_EQ(spawned, c.spawns) << c.classname;
		delete obj;
	}
	EXPECT_EQ(kaSpawnB::Type.spawnFunc, kaSpawnA::Type.spawnFunc);
	EXPECT_NE(kaSpawnC::Type.spawnFunc, kaSpawnA::Type.spawnFunc);
	EXPECT_STREQ(kaSpawnC::Type.superclassName, "kaSpawnB");
}

TEST_F(ClassTest, AbstractClassesAreRefused) {
	EXPECT_EQ(tavro_test::Caught([] { kaClass::CreateInstance("kaAbstractThing"); }),
		tavro_test::FailureText(ERR_GAME, CAUSE_NOT_FOUND, "Cannot instantiate abstract class kaAbstractThing."));
	EXPECT_EQ(tavro_test::Caught([] { kaClass::CreateInstance("kaClass"); }),
		tavro_test::FailureText(ERR_GAME, CAUSE_NOT_FOUND, "Cannot instantiate abstract class kaClass."));
	EXPECT_EQ(kaClass::numobjects, 0);
}

TEST_F(ClassTest, AFailedConstructionGivesNullAndItsMemoryBack) {
	const int used = kaClass::memused;
	EXPECT_EQ(kaClass::CreateInstance("kaFailing"), nullptr);
	EXPECT_EQ(kaClass::memused, used);
	EXPECT_EQ(kaClass::numobjects, 0);
}

TEST_F(ClassTest, ObjectsAreCountedAndMaximallyAligned) {
	const int used = kaClass::memused;
	kaClass *b = kaClass::CreateInstance("kaSpawnB");
	// An object costs its own size plus OBJECT_PREFIX, whether it is made by name or with new, so
	// the two objects together cost both sizes and two prefixes.
	EXPECT_EQ(kaClass::memused, used + int(sizeof(kaSpawnB)) + kaClass::OBJECT_PREFIX);
	kaClass *c = new kaSpawnC;
	EXPECT_EQ(kaClass::memused, used + int(sizeof(kaSpawnB) + sizeof(kaSpawnC)) + 2 * kaClass::OBJECT_PREFIX);
	EXPECT_EQ(kaClass::numobjects, 2);
	for (const kaClass *obj : {b, c}) {
		// The bookkeeping of OBJECT_PREFIX bytes must not push the object off the boundary that
		// the strictest scalar type needs.
		EXPECT_EQ(reinterpret_cast<uintptr_t>(obj) % alignof(std::max_align_t), 0u) << obj->GetClassname();
	}
	EXPECT_EQ(reinterpret_cast<uintptr_t>(static_cast<kaSpawnC *>(c)->aligned) % 16, 0u);

	kaClass::DisplayInfo_f(kaCmdArgs());
	EXPECT_EQ(services.common.printed, "Class memory status: " + std::to_string(kaClass::memused) +
		" bytes allocated in 2 objects\n");

	// The pointer's type is kaClass, yet the count must fall by the size of a whole kaSpawnB.
	delete b;
	EXPECT_EQ(kaClass::memused, used + int(sizeof(kaSpawnC)) + kaClass::OBJECT_PREFIX);
	delete c;
	EXPECT_EQ(kaClass::memused, used);
	EXPECT_EQ(kaClass::numobjects, 0);
	// Deleting null does nothing in C++, so the count must stay at 0 and not drop to -1.
	delete static_cast<kaClass *>(nullptr);
	EXPECT_EQ(kaClass::numobjects, 0);
}

TEST_F(ClassTest, AClassHandlerOverridesItsSuperclasssForThatEventOnly) {
	kaHandlerOverride obj;
	EXPECT_TRUE(obj.ProcessEvent(&EV_One));
	EXPECT_TRUE(obj.ProcessEvent(&EV_Two));
	EXPECT_TRUE(obj.ProcessEvent(&EV_Three, 0.5f));
	EXPECT_EQ(obj.calls, "override one;base two;base three 0.500000;");

	kaHandlerBase base;
	EXPECT_TRUE(base.ProcessEvent(&EV_One));
	EXPECT_EQ(base.calls, "base one;");

	kaSpawnA plain;
	// An event without a handler is answered with false, not with an error. EV_Remove is still
	// answered, through what kaClass itself handles.
	EXPECT_FALSE(plain.RespondsTo(EV_One));
	EXPECT_FALSE(plain.ProcessEvent(&EV_One));
	EXPECT_TRUE(plain.RespondsTo(EV_Remove));
	EXPECT_TRUE(kaHandlerShare::Type.RespondsTo(EV_Three));
}

TEST_F(ClassTest, ClassesWithoutHandlersShareTheirSuperclasssMap) {
	EXPECT_EQ(kaHandlerShare::Type.handlerMap, kaHandlerBase::Type.handlerMap);
	EXPECT_FALSE(kaHandlerShare::Type.ownsHandlerMap);
	EXPECT_EQ(kaSpawnC::Type.handlerMap, kaClass::Type.handlerMap);
	EXPECT_TRUE(kaHandlerOverride::Type.ownsHandlerMap);

	// only kaClass, kaHandlerBase and kaHandlerOverride pay for a map
	int owners = 0;
	// Goes through every registered type, so a further class with handlers in this test program
	// would raise the expected 3.
	for (int i = 0; i < kaClass::GetNumTypes(); i++) {
		owners += kaClass::GetType(i)->ownsHandlerMap;
	}
	EXPECT_EQ(owners, 3);
	// A map has one slot for each registered event, handled or not, so its size grows with the
	// number of definitions and not with the number of handlers.
	EXPECT_EQ(eventCallbackMemory, 3 * kaEventDef::NumEventCommands() * int(sizeof(eventCallback_t)));
}

TEST_F(ClassTest, DeletingAnObjectCancelsItsEvents) {
	kaHandlerBase *doomed = new kaHandlerBase;
	kaHandlerBase kept;
	EXPECT_TRUE(doomed->PostEventMS(&EV_One, 10));
	EXPECT_TRUE(doomed->PostEventMS(&EV_Three, 20, 1.0f));
	EXPECT_TRUE(kept.PostEventMS(&EV_Two, 10));
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 3);
	// Takes two of the three queued events with it. Left in the queue, they would be run on a
	// deleted object below.
	delete doomed;
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 1);
	game.SetClocks(100, 100);
	kaEvent::ServiceEvents();
	EXPECT_EQ(kept.calls, "base two;");
}

TEST_F(ClassTest, SafeRemoveDeletesTheObjectWhenTheQueueRuns) {
	kaClass *obj = kaClass::CreateInstance("kaSpawnC");
	// Handling this event only arranges the removal: the object still counts as alive until the
	// queue runs, and must not be used after that.
	EXPECT_TRUE(obj->ProcessEvent(&EV_SafeRemove));
	EXPECT_EQ(kaClass::numobjects, 1);
	kaEvent::ServiceEvents();
	EXPECT_EQ(kaClass::numobjects, 0);
	EXPECT_EQ(kaEvent::NumFreeEvents(), MAX_EVENTS);
}

}  // namespace

// A handler whose parameters are not the event's arguments stops the class
// system's start.
class kaMismatch : public kaClass {
public:
	void Event_Three(int) {}
};

namespace {

void StartWithAMismatchedHandler() {
	static const kaEventFuncEntry table[] = {
		KA_GAME_EVENT(EV_Three, kaMismatch::Event_Three){nullptr, nullptr, 0},
	};
	// Nothing hands this record to kaClass::Init, so constructing it is what makes it known. As a
	// local static it is made only when the function runs, in the death test's child process, and
	// the other tests start without it.
	static kaTypeInfo record("kaMismatch", "kaClass", table, nullptr, nullptr, nullptr, nullptr);
	ScopedServices services;
	// Must come before kaEvent::Init, which prints through common.
	common = &services.common;
	kaEvent::Init();
	kaClass::Init();
}

TEST(ClassDeathTest, AHandlerMustTakeTheEventsArguments) {
	EXPECT_DEATH(StartWithAMismatchedHandler(), "signature");
}

}  // namespace
