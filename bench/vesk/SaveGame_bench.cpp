// The save-game streams against cereal's binary archive on the same records:
// 1,000 game objects, each with the fields an entity typically saves (a
// name, a health, flags, an origin and axis, twelve shader parameters and a
// reference to another object). Ours writes the object table and every
// object's Save chain into a memory file and reads it back, making each
// object by its class name and running its Restore chain; cereal writes and
// reads a vector of the same records, the reference as an index. Reports the
// milliseconds of a save, of a load and of both, and the bytes saved.
#include <benchmark/benchmark.h>

#include <cereal/archives/binary.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QuietHost.h"
#include "framework/CommonLocal.h"
#include "kalib/Str.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"
#include "kalib/services/File.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"

namespace {

constexpr int kObjects = 1000;
constexpr int kParms = 12;

// The fields of one record, filled the same way on both sides.
struct Fields {
	std::string name;
	int health = 0;
	bool active = false;
	bool hidden = false;
	float origin[3] = {};
	float axis[9] = {};
	float parms[kParms] = {};
	int target = 0;  // index of the object referred to, 0 for none

	void Fill(int i) {
		name = "bench_object_" + std::to_string(i);
		health = 100 - i % 100;
		active = i % 2 == 0;
		hidden = i % 3 == 0;
		for (int k = 0; k < 3; k++) origin[k] = float(i * 3 + k);
		for (int k = 0; k < 9; k++) axis[k] = k % 4 == 0 ? 1.0f : 0.0f;
		for (int k = 0; k < kParms; k++) parms[k] = float(k) / 8;
		target = (i + 1) % kObjects + 1;
	}

	template <class Archive>
	void serialize(Archive &ar) {
		ar(name, health, active, hidden, origin, axis, parms, target);
	}
};

}  // namespace

class kaBenchSaved : public kaClass {
public:
	KA_GAME_CLASS(kaBenchSaved);
	void Save(kaSaveGame *savefile) const {
		savefile->WriteString(name.c_str());
		savefile->WriteInt(health);
		savefile->WriteBool(active);
		savefile->WriteBool(hidden);
		savefile->WriteVec3(origin);
		savefile->WriteMat3(axis);
		for (float parm : parms) {
			savefile->WriteFloat(parm);
		}
		savefile->WriteObject(target);
	}
	void Restore(kaRestoreGame *savefile) {
		savefile->ReadString(name);
		savefile->ReadInt(health);
		savefile->ReadBool(active);
		savefile->ReadBool(hidden);
		savefile->ReadVec3(origin);
		savefile->ReadMat3(axis);
		for (float &parm : parms) {
			savefile->ReadFloat(parm);
		}
		savefile->ReadObject(target);
	}

	kaStr name;
	int health = 0;
	bool active = false;
	bool hidden = false;
	kaVec3 origin;
	kaMat3 axis;
	float parms[kParms] = {};
	kaClass *target = nullptr;
};

KA_GAME_CLASS_DEFINE(kaBenchSaved, kaClass)
KA_GAME_CLASS_END

namespace {

// The game objects of a saved game, and its save in memory.
struct OurGame {
	std::vector<kaBenchSaved *> objects;
	kaFile_Memory file{"bench.save"};

	OurGame() {
		for (int i = 0; i < kObjects; i++) {
			objects.push_back(new kaBenchSaved);
		}
		for (int i = 0; i < kObjects; i++) {
			Fields f;
			f.Fill(i);
			kaBenchSaved *obj = objects[size_t(i)];
			obj->name = f.name.c_str();
			obj->health = f.health;
			obj->active = f.active;
			obj->hidden = f.hidden;
			obj->origin = kaVec3(f.origin[0], f.origin[1], f.origin[2]);
			obj->axis = kaMat3(f.axis[0], f.axis[1], f.axis[2], f.axis[3], f.axis[4], f.axis[5], f.axis[6],
				f.axis[7], f.axis[8]);
			for (int k = 0; k < kParms; k++) obj->parms[k] = f.parms[k];
			obj->target = objects[size_t(f.target - 1)];
		}
	}
	~OurGame() {
		for (kaBenchSaved *obj : objects) {
			delete obj;
		}
	}

	void Save() {
		file.Clear(false);
		kaSaveGame savefile(&file);
		savefile.WriteBuildNumber();
		for (kaBenchSaved *obj : objects) {
			savefile.AddObject(obj);
		}
		savefile.WriteObjectList();
		savefile.Close();
	}
	void Load() {
		kaFile_Memory in("bench.save", file.GetDataPtr(), file.Length());
		kaRestoreGame savefile(&in);
		savefile.ReadBuildNumber();
		savefile.CreateObjects();
		savefile.RestoreObjects();
		savefile.DeleteObjects();
	}
};

// The game started with the null game core and a quiet log.
struct Started {
	Started() {
		QuietEngineText();
		// a save writes the whole trace model cache: this game has none
		kaClipModel::ClearTraceModelCache();
		kaEvent::Init();
		kaClass::Init();
	}
	~Started() {
		kaClipModel::ClearTraceModelCache();
		kaEvent::Shutdown();
		kaClass::Shutdown();
		LoudEngineText();
	}
};

void OursSave(benchmark::State &state) {
	Started started;
	OurGame game;
	for (auto _ : state) {
		game.Save();
	}
	state.counters["bytes"] = game.file.Length();
}

void OursLoad(benchmark::State &state) {
	Started started;
	OurGame game;
	game.Save();
	for (auto _ : state) {
		game.Load();
	}
	state.counters["bytes"] = game.file.Length();
}

void OursBoth(benchmark::State &state) {
	Started started;
	OurGame game;
	for (auto _ : state) {
		game.Save();
		game.Load();
	}
	state.counters["bytes"] = game.file.Length();
}

// ------------------------------------------------------------ cereal

std::vector<Fields> PeerRecords() {
	std::vector<Fields> records(kObjects);
	for (int i = 0; i < kObjects; i++) {
		records[size_t(i)].Fill(i);
	}
	return records;
}

void PeerSaveInto(std::stringstream &out, const std::vector<Fields> &records) {
	out.str(std::string());
	out.clear();
	cereal::BinaryOutputArchive archive(out);
	archive(records);
}

void PeerLoadFrom(std::stringstream &in) {
	in.clear();
	in.seekg(0);
	cereal::BinaryInputArchive archive(in);
	std::vector<Fields> records;
	archive(records);
	benchmark::DoNotOptimize(records.data());
}

void PeerSave(benchmark::State &state) {
	const std::vector<Fields> records = PeerRecords();
	std::stringstream stream;
	for (auto _ : state) {
		PeerSaveInto(stream, records);
	}
	state.counters["bytes"] = double(stream.str().size());
}

void PeerLoad(benchmark::State &state) {
	const std::vector<Fields> records = PeerRecords();
	std::stringstream stream;
	PeerSaveInto(stream, records);
	for (auto _ : state) {
		PeerLoadFrom(stream);
	}
}

void PeerBoth(benchmark::State &state) {
	const std::vector<Fields> records = PeerRecords();
	std::stringstream stream;
	for (auto _ : state) {
		PeerSaveInto(stream, records);
		PeerLoadFrom(stream);
	}
}

BENCHMARK(OursSave)->Name("ours/savegame/save_1000")->Unit(benchmark::kMillisecond);
BENCHMARK(OursLoad)->Name("ours/savegame/load_1000")->Unit(benchmark::kMillisecond);
BENCHMARK(OursBoth)->Name("ours/savegame/save_load_1000")->Unit(benchmark::kMillisecond);
BENCHMARK(PeerSave)->Name("peer/savegame/save_1000")->Unit(benchmark::kMillisecond);
BENCHMARK(PeerLoad)->Name("peer/savegame/load_1000")->Unit(benchmark::kMillisecond);
BENCHMARK(PeerBoth)->Name("peer/savegame/save_load_1000")->Unit(benchmark::kMillisecond);

}  // namespace
