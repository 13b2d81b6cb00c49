// Save games of script threads that come back changed. At start the target
// runs a fixed program's threads into every state a save can catch (waiting
// on time inside nested calls with string locals, inside a multi-frame event
// on an entity, waiting for another thread, paused in a member function,
// finished and kept, idle) and saves them with the entity they refer to.
// Each input is a list of changes to that genuine save: two bytes of length
// to cut it to (0 keeps it whole), then records of two bytes of offset and
// four bytes of value written there. The changed save is restored, its
// threads run and the event queue serviced under a budget of statements:
// every count, index and offset that does not fit must be refused, and what
// is restored must run without reaching outside the stacks or the program.
#include <string>
#include <vector>

#include "ScriptFuzzGame.h"
#include "kalib/services/File.h"
#include "vesk/gamesys/SaveGame.h"

namespace {

const char programText[] =
	"object fuzzthing { float f; string s; vector v; float get() { return f; } };\n"
	"float log; string text;\n"
	"void inner(float n) { float k; string s; k = n * 2; s = \"k\" + k; sys.wait(0.1); log = log * 10 + k; text = s; }\n"
	"void main() { float i; for (i = 1; i < 4; i++) { inner(i); } }\n"
	"void mover() { $e1.fuzzMove(5); log = log + 1; }\n"
	"void waiter() { float t; t = thread main(); sys.waitForThread(t); log = log + 100; }\n"
	"void member() { fuzzthing o; o = $e0; o.f = 3; sys.pause(); log = o.get(); }\n"
	"void quick() { log = 1; }\n";

kaThread *StartAt(const char *function) {
	kaThread *thread = new kaThread(GameProgram().FindFunction(function));
	thread->Start();
	return thread;
}

// The fixed program and the save of its threads, made once.
const std::string &GenuineSave() {
	static std::string bytes;
	if (!bytes.empty()) {
		return bytes;
	}
	kaProgram &program = GameProgram();
	program.BeginCompilation();
	if (!program.CompileText("restore.script", programText, true)) {
		abort();
	}
	program.FinishCompilation();
	BeginRun(program);

	std::vector<const kaClass *> objects;
	for (const char *function : {"main", "mover", "waiter", "member"}) {
		objects.push_back(StartAt(function));
	}
	kaThread *kept = new kaThread(program.FindFunction("quick"));
	kept->ManualDelete();
	kept->Start();
	objects.push_back(kept);
	objects.push_back(new kaThread);
	objects.push_back(game.entities[1]);

	kaFile_Memory file("save");
	{
		kaSaveGame savefile(&file);
		savefile.WriteBuildNumber();
		for (int i = 0; i < kaThread::NumThreads(); i++) {
			savefile.AddObject(kaThread::GetThreadByIndex(i));
		}
		for (const kaClass *obj : objects) {
			savefile.AddObject(obj);
		}
		savefile.WriteObjectList();
		savefile.Close();
	}
	bytes.assign(file.GetDataPtr(), size_t(file.Length()));
	EndRun();
	program.Restart();
	return bytes;
}

void Put32(std::string &bytes, size_t offset, uint32_t value) {
	for (int i = 0; i < 4 && offset + size_t(i) < bytes.size(); i++) {
		bytes[offset + size_t(i)] = char((value >> (8 * i)) & 0xFF);
	}
}

int32_t Get32(const std::string &bytes, size_t offset) {
	uint32_t value = 0;
	for (int i = 0; i < 4; i++) {
		value |= uint32_t(uint8_t(bytes[offset + size_t(i)])) << (8 * i);
	}
	return int32_t(value);
}

// The target deletes only the threads and entities a restore makes: a save
// whose object table names another class is left alone. A table that runs
// past the end is the reader's to refuse.
bool OnlyThreadsAndEntities(const std::string &save) {
	size_t at = 4;  // after the build number
	if (at + 4 > save.size()) {
		return true;
	}
	const int32_t count = Get32(save, at);
	at += 4;
	for (int32_t i = 0; i < count; i++) {
		if (at + 4 > save.size()) {
			return true;
		}
		const int32_t length = Get32(save, at);
		at += 4;
		if (length < 0 || size_t(length) > save.size() - at) {
			return true;
		}
		const std::string name = save.substr(at, size_t(length));
		if (name != "kaThread" && name != "FuzzEntity") {
			return false;
		}
		at += size_t(length);
	}
	return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	StartScriptFuzz();
	std::string save = GenuineSave();
	if (size >= 2) {
		const size_t cut = size_t(data[0]) | size_t(data[1]) << 8;
		for (size_t at = 2; at + 6 <= size; at += 6) {
			const size_t offset = (size_t(data[at]) | size_t(data[at + 1]) << 8) % save.size();
			Put32(save, offset,
				uint32_t(data[at + 2]) | uint32_t(data[at + 3]) << 8 | uint32_t(data[at + 4]) << 16 |
					uint32_t(data[at + 5]) << 24);
		}
		if (cut && cut < save.size()) {
			save.resize(cut);
		}
	}

	if (!OnlyThreadsAndEntities(save)) {
		return 0;
	}

	kaProgram &program = GameProgram();
	BeginRun(program);
	std::vector<kaEntity *> entities;
	kaFile_Memory in("save", save.data(), int(save.size()));
	const int before = kaThread::NumThreads();
	bool restored = Step([&] {
		kaRestoreGame savefile(&in);
		savefile.ReadBuildNumber();
		savefile.CreateObjects();
		savefile.RestoreObjects();
		for (int i = 0; i < savefile.GetRestoredEntities().Num(); i++) {
			entities.push_back(savefile.GetRestoredEntities()[i]);
		}
	});
	for (int i = before; restored && i < kaThread::NumThreads(); i++) {
		kaThread *thread = kaThread::GetThreadByIndex(i);
		restored = Step([&] { thread->Start(); });
	}
	if (restored) {
		RunFrames();
	}
	// the threads first: they may refer to the restored entities
	EndRun();
	for (kaEntity *ent : entities) {
		delete reinterpret_cast<FuzzEntity *>(ent);
	}
	program.Restart();
	return 0;
}
