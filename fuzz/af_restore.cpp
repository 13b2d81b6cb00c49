// Any bytes as the save-game record or the network snapshot of a built
// three-body articulated figure (ball joint with a cone limit, hinge with
// steering, spring), chosen by the first byte; the figure then steps once.
// Whatever the bytes, the restore ends in the restore error or in success,
// a snapshot of another body count is left out, and nothing crashes.
#include <cstdint>

#include "CollisionFuzz.h"
#include "PhysicsFuzz.h"
#include "kalib/BitMsg.h"
#include "kalib/math/Simd.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/Physics_AF.h"

// The figure's owner, as the clip world links its models with one.
class kaFuzzAFEntity : public kaClass {
public:
	KA_GAME_CLASS(kaFuzzAFEntity);
};

KA_GAME_CLASS_DEFINE(kaFuzzAFEntity, kaClass)
KA_GAME_CLASS_END

namespace {

class FuzzAFGame : public kaGameCoreNull {
public:
	void Warning(const char *, ...) override {}
	void DWarning(const char *, ...) override {}
	kaClip &GetClip() override { return clip; }
	kaClass *EntityObject(kaEntity *ent) const override { return reinterpret_cast<kaFuzzAFEntity *>(ent); }
	const char *GetEntityName(const kaEntity *) const override { return "fuzz"; }
	kaClip clip;
};

FuzzAFGame game;

kaAFBody *Box(const char *name, const kaVec3 &origin) {
	kaTraceModel trm;
	trm.SetupBox(kaBounds(kaVec3(-4, -4, -4), kaVec3(4, 4, 4)));
	kaClipModel *model = new kaClipModel(trm);
	model->SetPosition(origin, mat3_identity);
	return new kaAFBody(name, model, 1.0f);
}

void Build(kaPhysics_AF &figure) {
	kaAFBody *a = Box("a", kaVec3(0, 0, 100));
	kaAFBody *b = Box("b", kaVec3(0, 10, 100));
	kaAFBody *c = Box("c", kaVec3(0, 20, 100));
	figure.AddBody(a);
	figure.AddBody(b);
	figure.AddBody(c);
	auto *ball = new kaAFConstraint_BallAndSocketJoint("ball", b, a);
	ball->SetAnchor(kaVec3(0, 5, 100));
	ball->SetConeLimit(kaVec3(0, 1, 0), 90, kaVec3(0, 1, 0));
	figure.AddConstraint(ball);
	auto *hinge = new kaAFConstraint_Hinge("hinge", c, b);
	hinge->SetAnchor(kaVec3(0, 15, 100));
	hinge->SetAxis(kaVec3(1, 0, 0));
	hinge->SetSteerAngle(10);
	figure.AddConstraint(hinge);
	auto *spring = new kaAFConstraint_Spring("spring", a, c);
	spring->SetAnchor(kaVec3(0, 0, 100), kaVec3(0, 20, 100));
	figure.AddConstraint(spring);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	CollisionFuzzServices();
	static bool started = [] {
		kaMath::Init();
		kaSIMD::Init();
		kaEvent::Init();
		kaClass::Init();
		gameCore = &game;
		kaMapFile map;
		collisionModelManagerLocal.LoadMap(&map);
		game.clip.Init();
		return true;
	}();
	(void)started;
	// nothing an earlier input left: its models, its trace models, the work records
	static const int baseModels = collisionModelManagerLocal.numModels;
	KeepCollisionModels(baseModels);
	ResetTraceModelCache();
	if (size < 1) {
		return 0;
	}

	static kaFuzzAFEntity owner;
	kaPhysics_AF figure;
	figure.SetSelf(reinterpret_cast<kaEntity *>(&owner));
	Build(figure);
	if (data[0] & 1) {
		kaBitMsg msg;
		msg.Init(data + 1, int(size - 1));
		msg.SetSize(int(size - 1));
		kaBitMsgDelta reader;
		reader.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&msg));
		figure.ReadFromSnapshot(reader);
	} else {
		kaFile_Memory file("fuzz.save", reinterpret_cast<const char *>(data + 1), int(size - 1));
		kaRestoreGame savefile(&file);
		try {
			figure.Restore(&savefile);
		} catch (const kaException &) {
			return 0;
		}
	}
	figure.Evaluate(16, 16);
	return 0;
}
