// A fixture for the articulated-figure driver and the figure entities: the
// game fixture's real game with the box figure's mesh and anims (hips,
// chest and head boxes over an origin joint), its model definition with the
// "af_pose" anim, a three-body figure declaration on it, and an empty clip
// world. Include it in one source file of a test program only.
#pragma once

#include <string>

#include "cm/CollisionModel.h"
#include "kalib/services/File.h"
#include "kalib/MapFile.h"
#include "tools/mkmd5/Md5Figure.h"
#include "vesk/af/AF.h"
#include "vesk/entities/AnimatedEntity.h"
#include "vesk/game/GameFixture.h"
#include "vesk/gamesys/SaveGame.h"

// The save game of one entity, as bytes.
inline std::string SaveEntity(kaEntity *ent) {
	kaFile_Memory file("entity.sav");
	kaSaveGame save(&file);
	save.AddObject(ent);
	save.WriteObjectList();
	save.Close();
	return std::string(file.GetDataPtr(), size_t(file.Length()));
}

// The entity restored from its save beside the original, which gives up
// its name to it; free it with DeleteRestored.
template <class T>
T *RestoreEntity(const std::string &bytes, kaEntity *original) {
	kaFile_Memory file("entity.sav", bytes.data(), int(bytes.size()));
	kaRestoreGame restore(&file);
	restore.CreateObjects();
	original->SetName("");
	restore.RestoreObjects();
	EXPECT_EQ(restore.GetRestoredEntities().Num(), 1);
	return restore.GetRestoredEntities().Num() == 1 ? static_cast<T *>(restore.GetRestoredEntities()[0]) : nullptr;
}

// A restored copy holds no slot of the game's entities.
inline void DeleteRestored(kaEntity *copy) {
	copy->SetName("");
	copy->entityNumber = ENTITYNUM_NONE;
	delete copy;
}

// Each component of a within eps of b's.
inline void ExpectNear(const kaVec3 &a, const kaVec3 &b, float eps = 1e-3f) {
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(a[i], b[i], eps) << i << ": " << a.ToString() << " against " << b.ToString();
	}
}

class AFTest : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		kaMd5Figure figure;
		figure.Parse(FIGURE, "figure.fig");
		figures.Add("models/figure.md5mesh", figure);
		for (const md5FigureAnim_t &anim : figure.anims) {
			Add("models/figure_" + anim.name + ".md5anim", figure.AnimText(anim));
		}
		oldModels = renderModelManager;
		renderModelManager = &figures;
		Add("def/figure.def", MODEL_DEFS);
		Add("af/figure.af", FIGURE_AF);
	}

	// The entities the game spawned by itself (dropped figures, gibs) go
	// with the fixture's, while the clip world they are linked in is open.
	void TearDown() override {
		entities.clear();
		for (int i = MAX_CLIENTS; i < gameLocal.numEntities; i++) {
			delete gameLocal.entities[i];
		}
		GameTest::TearDown();
	}

	// Starts the game over an empty clip world; entities spawn past the
	// clients' slots.
	void Start() {
		ASSERT_EQ(StartGame(), "");
		kaMapFile empty;
		collisionModelManager->LoadMap(&empty);
		gameLocal.clip.Init();
		clipWorld = true;
		gameLocal.firstFreeEntity = MAX_CLIENTS;
		gameLocal.numEntities = MAX_CLIENTS;
	}

	// An animated entity with the figure's model at the origin given.
	kaAnimatedEntity *Figure(const char *model = "figure_test", const char *origin = "0 0 0") {
		kaDict args;
		args.Set("model", model);
		args.Set("origin", origin);
		return Spawn<kaAnimatedEntity>(args);
	}

	// Whether the text was printed since the test began.
	bool Printed(const std::string &text) const { return logged.find(text) != std::string::npos; }

	static constexpr const char *FIGURE =
		"figure figure\n"
		"joint origin ( 0 0 0 )\n"
		"joint hips parent origin ( 0 0 32 )\n"
		"joint chest parent hips ( 0 0 48 )\n"
		"joint head parent chest ( 0 0 64 )\n"
		"box hips ( -8 -6 24 ) ( 8 6 40 )\n"
		"box chest ( -10 -6 40 ) ( 10 6 60 )\n"
		"box head ( -5 -5 60 ) ( 5 5 70 )\n"
		"anim pose frames 2 rate 24\n"
		"anim walk frames 9 rate 24\n"
		"move origin ( 0 0 0 ) ( 32 0 0 )\n"
		"turn chest ( 0 1 0 ) 0 40\n";

	static constexpr const char *MODEL_DEFS =
		"model figure_test {\n"
		"	mesh models/figure.md5mesh\n"
		"	anim af_pose models/figure_pose.md5anim\n"
		"	anim idle models/figure_pose.md5anim\n"
		"	anim walk models/figure_walk.md5anim\n"
		"}\n"
		"model figure_nopose {\n"
		"	mesh models/figure.md5mesh\n"
		"	anim idle models/figure_pose.md5anim\n"
		"}\n";

	// Hips on the origin joint (the base), chest and head on their joints;
	// ball joints at the waist and the neck.
	static constexpr const char *FIGURE_AF =
		"articulatedFigure figure_test {\n"
		"  settings { model \"figure_test\" totalMass 60 contents corpse clipMask solid, corpse }\n"
		"  body \"hips\" { joint \"origin\" mod orientation model box( ( -8, -6, -8 ), ( 8, 6, 8 ) )\n"
		"    origin joint( \"hips\" ) density 0.1 containedJoints \"origin hips\" }\n"
		"  body \"chest\" { joint \"chest\" mod orientation model box( ( -10, -6, -10 ), ( 10, 6, 10 ) )\n"
		"    origin bonecenter( \"chest\", \"head\" ) density 0.1 containedJoints \"chest\" }\n"
		"  body \"head\" { joint \"head\" mod both model box( ( -5, -5, -5 ), ( 5, 5, 5 ) )\n"
		"    origin ( 0, 0, 65 ) density 0.1 containedJoints \"head\" }\n"
		"  ballAndSocketJoint \"waist\" { body1 \"chest\" body2 \"hips\" anchor joint( \"chest\" )\n"
		"    conelimit ( 0, 0, 1 ), 60, ( 0, 0, 1 ) }\n"
		"  ballAndSocketJoint \"neck\" { body1 \"head\" body2 \"chest\" anchor joint( \"head\" ) }\n"
		"}\n";
};
