// The event queues in a save game: the bytes of both sections, events that
// come back in their saved order and run with their arguments, and saves that
// cannot be restored. The expected bytes hold no pointer and no padding, so a
// save written on one host is the same file on every other.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SaveGameDoubles.h"
#include "support/RendererDoubles.h"  // the host services the render code reaches
#include "cm/CollisionModel.h"

namespace {

std::vector<std::string> calls;

const kaEventDef EV_Mixed("mixed", "dfvse");
const kaEventDef EV_Traced("traced", "td");
const kaEventDef EV_Plain("plain");
const kaEventDef EV_Numbered("numbered", "d");

std::string Str(float f) {
	char text[32];
	snprintf(text, sizeof(text), "%g", f);
	return text;
}

}  // namespace

class kaSaver : public TestEntity {
public:
	KA_GAME_CLASS(kaSaver);
	void Event_Mixed(int d, float f, const kaVec3 &v, const char *s, kaEntity *e) {
		calls.push_back("mixed " + std::to_string(d) + " " + Str(f) + " " + Str(v.x) + "," + Str(v.z) + " " + s +
			" " + (e ? std::to_string(AsTestEntity(e)->entityNumber) : "null"));
	}
	void Event_Traced(const trace_t *trace, int d) {
		std::string text = "traced ";
		if (trace) {
			text += Str(trace->fraction) + " " + std::to_string(trace->contact.type) + " " + std::to_string(trace->contact.contents) +
				" " + std::to_string(trace->contact.id) + " " +
				(trace->contact.material ? static_cast<const kaDecl *>(trace->contact.material)->GetName() : "none");
		} else {
			text += "null";
		}
		calls.push_back(text + " " + std::to_string(d));
	}
	void Event_Plain() { calls.push_back("plain"); }
	void Event_Numbered(int n) { calls.push_back("numbered " + std::to_string(n)); }
};

KA_GAME_CLASS_DEFINE(kaSaver, TestEntity)
	KA_GAME_EVENT(EV_Mixed, kaSaver::Event_Mixed)
	KA_GAME_EVENT(EV_Traced, kaSaver::Event_Traced)
	KA_GAME_EVENT(EV_Plain, kaSaver::Event_Plain)
	KA_GAME_EVENT(EV_Numbered, kaSaver::Event_Numbered)
KA_GAME_CLASS_END

namespace {

class EventSave : public SaveTest {
protected:
	void SetUp() override {
		SaveTest::SetUp();
		calls.clear();
		baseObjects = kaClass::numobjects;
		metal = static_cast<const kaMaterial *>(saveDecls.Add(DECL_MATERIAL, "textures/metal"));
	}

	// The bytes of the object table of the objects, and of the queues.
	std::string SaveQueues(const std::vector<kaClass *> &objs, std::string *table = nullptr) {
		kaFile_Memory file("queues");
		kaSaveGame savefile(&file);
		for (kaClass *obj : objs) {
			savefile.AddObject(obj);
		}
		savefile.WriteObjectList();
		const int start = file.Tell();
		kaEvent::Save(&savefile);
		const std::string bytes = Contents(file);
		if (table) {
			*table = bytes.substr(0, size_t(start));
		}
		return bytes.substr(size_t(start));
	}

	// Restores the queues after the object table; the error raised, if any.
	tavro_test::caught_t RestoreQueues(const std::string &bytes) {
		kaFile_Memory file("queues.save", bytes.data(), int(bytes.size()));
		kaRestoreGame savefile(&file);
		return tavro_test::Caught([&] {
			savefile.CreateObjects();
			kaEvent::Restore(&savefile);
			savefile.DeleteObjects();
		});
	}

	const kaMaterial *metal = nullptr;
	int baseObjects = 0;
};

TEST_F(EventSave, EmptyQueuesAreTwoZeroCountsAndRestoreEmpty) {
	EXPECT_EQ(Hex(SaveQueues({})), Hex(Bytes().Int(0).Int(0).b));
	EXPECT_EQ(RestoreQueues(Bytes().Int(0).Int(0).Int(0).b).text, "");
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 0);
	EXPECT_EQ(kaEvent::NumFastQueuedEvents(), 0);
}

// One entity on the slow clock with three events, one on the fast clock.
struct QueueFixture {
	kaSaver *slow = new kaSaver;
	kaSaver *fast = new kaSaver;
	trace_t trace{};
	int fastId = 0;

	QueueFixture(TestGameCore &game, const kaMaterial *metal) {
		game.Place(slow, 3);
		game.Place(fast, 4);
		fast->timeGroup = 1;
		fastId = 4 | (game.spawnCounts[4] << 12);
		trace.fraction = 0.5f;
		trace.endPos = kaVec3(1, 2, 3);
		trace.endAxis = kaMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
		trace.contact.type = CONTACT_EDGE;
		trace.contact.point = kaVec3(4, 5, 6);
		trace.contact.normal = kaVec3(0, 0, 1);
		trace.contact.dist = 6;
		trace.contact.contents = 17;
		trace.contact.material = metal;
		trace.contact.modelFeature = 8;
		trace.contact.trmFeature = 9;
		trace.contact.entityNum = 10;
		trace.contact.id = 11;
		slow->PostEventMS(&EV_Traced, 200, &trace, 5);
		slow->PostEventMS(&EV_Mixed, 100, 7, 2.5f, kaVec3(1, 2, 3), "hello", AsKaEntity(fast));
		slow->PostEventMS(&EV_Traced, 300, 0, 6);
		fast->PostEventMS(&EV_Mixed, 50, -1, 0.25f, kaVec3(9, 8, 7), "fast", AsKaEntity(slow));
	}
	~QueueFixture() {
		delete slow;
		delete fast;
	}

	// The queues as the save record lays them out, the table holding slow
	// (1) and fast (2).
	std::string Expected() const {
		Bytes b;
		b.Int(3);
		b.Int(100).Str("mixed").Str("kaSaver").Int(1).Int(152);
		b.Int(7).Float(2.5f).Floats({1, 2, 3}).Str("hello").Int(fastId);
		b.Int(200).Str("traced").Str("kaSaver").Int(1).Int(241);
		b.Bool(true).Float(0.5f).Floats({1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1}).Int(CONTACT_EDGE);
		b.Floats({4, 5, 6, 0, 0, 1, 6}).Int(17).Int(1).Int(17).Int(8).Int(9).Int(11);
		b.Raw("textures/metal", 14).Zeros(128 - 14).Int(5);
		b.Int(300).Str("traced").Str("kaSaver").Int(1).Int(241).Bool(false).Int(6);
		b.Int(1);
		b.Int(50).Str("mixed").Str("kaSaver").Int(2).Int(152);
		b.Int(-1).Float(0.25f).Floats({9, 8, 7}).Raw("fast", 4).Zeros(124).Int(3 | (1 << 12));
		return b.b;
	}
};

TEST_F(EventSave, BothQueuesHaveTheirBytesOnEveryHost) {
	QueueFixture queues(game, metal);
	EXPECT_EQ(Hex(SaveQueues({queues.slow, queues.fast})), Hex(queues.Expected()));
}

TEST_F(EventSave, RestoredEventsKeepTheirOrderBytesAndArguments) {
	QueueFixture queues(game, metal);
	std::string table;
	const std::string saved = SaveQueues({queues.slow, queues.fast}, &table);
	kaEvent::ClearEventList();

	// the table, the queues, then what RestoreObjects reads: the sound
	// world and an empty trace-model cache (the objects save nothing)
	const std::string whole = table + saved + Bytes().Raw("SND", 3).Int(0).b;
	kaFile_Memory file("queues.save", whole.data(), int(whole.size()));
	kaRestoreGame savefile(&file);
	savefile.CreateObjects();
	kaEvent::Restore(&savefile);
	savefile.RestoreObjects();
	EXPECT_EQ(file.Tell(), file.Length());
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 3);
	EXPECT_EQ(kaEvent::NumFastQueuedEvents(), 1);

	// saved again over the restored objects, the queues are the same bytes
	const kaList<kaEntity *> &restored = savefile.GetRestoredEntities();
	ASSERT_EQ(restored.Num(), 2);
	kaClass *slow = const_cast<TestEntity *>(AsTestEntity(restored[0]));
	kaClass *fast = const_cast<TestEntity *>(AsTestEntity(restored[1]));
	EXPECT_EQ(Hex(SaveQueues({slow, fast})), Hex(saved));

	game.SetClocks(1000, 1000);
	kaEvent::ServiceFastEvents();
	kaEvent::ServiceEvents();
	EXPECT_EQ(calls, (std::vector<std::string>{"mixed -1 0.25 9,7 fast 3", "mixed 7 2.5 1,3 hello 4",
						 "traced 0.5 1 17 11 textures/metal 5", "traced null 6"}));
	savefile.DeleteObjects();
	EXPECT_EQ(kaClass::numobjects, baseObjects + 2);
}

TEST_F(EventSave, SavesThatCannotBeRestoredEndTheLoad) {
	const std::string table = Bytes().Int(1).Str("kaSaver").b;
	Bytes plain;
	plain.Int(10).Str("plain").Str("kaSaver").Int(1).Int(0);
	Bytes many;
	many.Int(MAX_EVENTS + 1);
	for (int i = 0; i <= MAX_EVENTS; i++) {
		many.b += plain.b;
	}
	const struct {
		const char *what;
		std::string bytes;
		std::string error;  // the fixed text, or "" where only the cause is fixed
	} cases[] = {
		{"unknown event", Bytes().Int(1).Int(10).Str("nosuch").b, "kaEvent::Restore: unknown event 'nosuch'"},
		{"unknown class", Bytes().Int(1).Int(10).Str("plain").Str("kaNope").b,
			"kaEvent::Restore: unknown class 'kaNope' on event 'plain'"},
		{"size mismatch", Bytes().Int(1).Int(10).Str("plain").Str("kaSaver").Int(1).Int(4).b,
			"kaEvent::Restore: arg size (0) doesn't match saved arg size(4) on event 'plain'"},
		{"object index", Bytes().Int(1).Int(10).Str("plain").Str("kaSaver").Int(2).b,
			"kaRestoreGame::ReadObject: invalid object index"},
		{"negative count", Bytes().Int(-1).b, ""},
		{"a billion events", Bytes().Int(1000000000).b + plain.b, ""},
		{"more than the pool", many.b, "kaEvent::Restore : No more free events"},
		{"a cut argument block", Bytes().Int(0).Int(1).Int(10).Str("mixed").Str("kaSaver").Int(1).Int(152).Zeros(151).b,
			""},
	};
	for (const auto &c : cases) {
		const tavro_test::caught_t caught = RestoreQueues(table + c.bytes);
		EXPECT_EQ(caught, tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT)) << c.what;
		if (!c.error.empty()) {
			EXPECT_EQ(caught.text, c.error) << c.what;
		}
		EXPECT_EQ(kaClass::numobjects, baseObjects) << c.what;
		EXPECT_EQ(kaEvent::NumFreeEvents(), MAX_EVENTS) << c.what;
	}
}

// A save whose queue is out of due order (edited, or from a build that kept
// another order) comes back as it stands: the queue runs from its front and
// stops at the first event not yet due, and a new event goes after the last
// one, counted from the end, that is due no later.
TEST_F(EventSave, AQueueSavedOutOfOrderRunsInItsSavedOrder) {
	Bytes queue;
	queue.Int(1).Str("kaSaver").Int(3);
	for (const int due : {30, 10, 20}) {
		queue.Int(due).Str("numbered").Str("kaSaver").Int(1).Int(4).Int(due);
	}
	queue.Int(0);
	kaFile_Memory file("unordered.save", queue.b.data(), int(queue.b.size()));
	kaRestoreGame savefile(&file);
	savefile.CreateObjects();
	kaEvent::Restore(&savefile);
	ASSERT_EQ(kaEvent::NumQueuedEvents(), 3);

	kaSaver poster;
	kaSaver *saver = &poster;
	game.SetClocks(0, 0);
	saver->PostEventMS(&EV_Numbered, 15, 15);
	saver->PostEventMS(&EV_Numbered, 5, 5);
	saver->PostEventMS(&EV_Numbered, 40, 40);
	game.SetClocks(25, 25);
	kaEvent::ServiceEvents();
	EXPECT_EQ(calls, std::vector<std::string>{"numbered 5"});
	game.SetClocks(100, 100);
	kaEvent::ServiceEvents();
	EXPECT_EQ(calls, (std::vector<std::string>{"numbered 5", "numbered 30", "numbered 10", "numbered 15",
						 "numbered 20", "numbered 40"}));

	// once empty the queue is in due order again
	game.SetClocks(0, 0);
	calls.clear();
	saver->PostEventMS(&EV_Numbered, 20, 20);
	saver->PostEventMS(&EV_Numbered, 10, 10);
	game.SetClocks(100, 100);
	kaEvent::ServiceEvents();
	EXPECT_EQ(calls, (std::vector<std::string>{"numbered 10", "numbered 20"}));
	savefile.DeleteObjects();
}

TEST_F(EventSave, AnEventWhoseObjectWasNotSavedIsDropped) {
	const std::string bytes = Bytes()
		.Int(1).Str("kaSaver")
		.Int(2)
		.Int(10).Str("plain").Str("kaSaver").Int(0).Int(0)
		.Int(20).Str("plain").Str("kaSaver").Int(1).Int(0)
		.Int(0)
		.b;
	kaFile_Memory file("dropped.save", bytes.data(), int(bytes.size()));
	kaRestoreGame savefile(&file);
	savefile.CreateObjects();
	kaEvent::Restore(&savefile);
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 1);
	EXPECT_EQ(game.warnings, std::vector<std::string>{"kaEvent::Restore: event 'plain' has no object and is dropped"});
	game.SetClocks(100, 100);
	kaEvent::ServiceEvents();
	EXPECT_EQ(calls, std::vector<std::string>{"plain"});
	savefile.DeleteObjects();
}

}  // namespace
