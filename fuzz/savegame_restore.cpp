// Any bytes as the game state of a save: the object table, the values and
// engine records a game reads, both event queues and every object's Restore
// chain, then the restored events are run. Whatever the bytes, the load ends
// in the restore error or in success, every object it made is deleted again
// and every event record is back in the pool. The file system holds no file:
// a GUI the save names is looked for and not found.
#include <cstdint>
#include <cstdlib>

#include "OneModel.h"
#include "QuietCommon.h"
#include "ScriptFiles.h"
#include "kalib/services/File.h"
#include "framework/UsercmdGen.h"
#include "kalib/Dict.h"
#include "kalib/geometry/TraceModel.h"
#include "kalib/geometry/Winding.h"
#include "framework/services/ModelManager.h"
#include "framework/services/RenderWorld.h"
#include "support/NullDeclManager.h"
#include "support/NullUserInterface.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/SaveGame.h"
#include "cm/CollisionModel.h"

namespace {

const kaEventDef EV_FuzzMixed("fuzzMixed", "dfvseE");
const kaEventDef EV_FuzzTrace("fuzzTrace", "tt");
const kaEventDef EV_FuzzPlain("fuzzPlain");

// Handlers that touch what they are given.
float sink;

}  // namespace

class kaFuzzSaved : public kaClass {
public:
	KA_GAME_CLASS(kaFuzzSaved);
	void Save(kaSaveGame *) const {}
	void Restore(kaRestoreGame *savefile) {
		savefile->ReadInt(number);
		savefile->ReadObject(link);
		savefile->ReadString(text);
		savefile->ReadDict(&dict);
	}
	void Event_Mixed(int d, float f, const kaVec3 &v, const char *s, kaEntity *, kaEntity *) {
		sink += float(d) + f + v.x + float(s[0]);
	}
	void Event_Trace(const trace_t *a, const trace_t *b) { sink += (a ? a->fraction : 0) + (b ? b->contact.dist : 0); }
	void Event_Plain() { sink += 1; }
	int number = 0;
	kaClass *link = nullptr;
	kaStr text;
	kaDict dict;
};

class kaFuzzDerived : public kaFuzzSaved {
public:
	KA_GAME_CLASS(kaFuzzDerived);
	void Restore(kaRestoreGame *savefile) { savefile->ReadWinding(winding); }
	kaWinding winding;
};

KA_GAME_CLASS_DEFINE(kaFuzzSaved, kaClass)
	KA_GAME_EVENT(EV_FuzzMixed, kaFuzzSaved::Event_Mixed)
	KA_GAME_EVENT(EV_FuzzTrace, kaFuzzSaved::Event_Trace)
	KA_GAME_EVENT(EV_FuzzPlain, kaFuzzSaved::Event_Plain)
KA_GAME_CLASS_END
KA_GAME_CLASS_DEFINE(kaFuzzDerived, kaFuzzSaved)
KA_GAME_CLASS_END

namespace {

// What a game reads between its object table and its objects.
void ReadGameFields(kaRestoreGame &savefile) {
	kaDict dict;
	kaStr text;
	kaClass *obj;
	renderEntity_s ent;
	renderLight_s light;
	renderView_s view;
	usercmd_t cmd;
	trace_t trace;
	kaTraceModel trm;
	savefile.ReadDict(&dict);
	savefile.ReadString(text);
	savefile.ReadObject(obj);
	savefile.ReadRenderEntity(ent);
	savefile.ReadRenderLight(light);
	savefile.ReadRenderView(view);
	savefile.ReadUsercmd(cmd);
	savefile.ReadTrace(trace);
	savefile.ReadTraceModel(trm);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	static tavro_test::NullDeclManager decls;
	static OneModel models;
	// GUIs named by a save come from a manager that has none, and files
	// from a file system that has none
	static NullUserInterfaceManager guis;
	uiManager = &guis;
	static ScriptFiles noFiles;
	kaLib::common = &quiet;
	common = &quiet;
	kaLib::fileSystem = fileSystem = &noFiles;
	declManager = &decls;
	renderModelManager = &models;
	static bool started = (kaEvent::Init(), kaClass::Init(), true);
	(void)started;

	const int baseObjects = kaClass::numobjects;
	kaFile_Memory file("fuzz.save", reinterpret_cast<const char *>(data), int(size));
	kaRestoreGame savefile(&file);
	try {
		savefile.ReadBuildNumber();
		savefile.CreateObjects();
		ReadGameFields(savefile);
		kaEvent::Restore(&savefile);
		savefile.RestoreObjects();
		kaEvent::ServiceFastEvents();
		kaEvent::ServiceEvents();
	} catch (const kaException &) {
	}
	savefile.DeleteObjects();
	kaEvent::ClearEventList();
	if (kaClass::numobjects != baseObjects || kaEvent::NumFreeEvents() != MAX_EVENTS) {
		abort();
	}
	return 0;
}
