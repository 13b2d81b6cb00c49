// A pane of breakable glass over the sample game's box room floor, drawn on
// llvmpipe from above: intact it hides the floor, a shot leaves a mark on it,
// and once broken and shattered the shards around the impact fall and go,
// and the floor shows through where they were.
#include <string>

#include "BoxRoomFrame.h"
#include "vesk/world/BrittleFracture.h"

namespace {

class GlassFrame : public BoxRoomFrame {
protected:
	void AddFiles() override {
		Add("def/glass_test.def",
			"entityDef glass_test { \"spawnclass\" \"kaBrittleFracture\" \"model\" \"models/glass_test.ase\" "
			"\"mtr_decal\" \"textures/decals/test_hole\" }\n"
			"entityDef damage_glass_test { \"damage\" \"100\" }\n");
		Add("models/glass_test.ase", PANE_ASE);
		// fullbright and solid, seen from both sides
		Add("materials/glass_test.mtr", "textures/test/glass_test\n{\n\ttwoSided\n\t{\n\t\tblend GL_ONE, GL_ZERO\n"
										"\t\tmap textures/test/weapon.tga\n\t}\n}\n");
	}
	static constexpr const char *PANE_ASE = R"(*3DSMAX_ASCIIEXPORT	200
*MATERIAL_LIST {
	*MATERIAL_COUNT 1
	*MATERIAL 0 {
		*MAP_DIFFUSE {
			*BITMAP "textures/test/glass_test"
		}
	}
}
*GEOMOBJECT {
	*NODE_NAME "pane"
	*MESH {
		*TIMEVALUE 0
		*MESH_NUMVERTEX 4
		*MESH_NUMFACES 2
		*MESH_VERTEX_LIST {
			*MESH_VERTEX 0 -64.0 -64.0 0.0
			*MESH_VERTEX 1 64.0 -64.0 0.0
			*MESH_VERTEX 2 -64.0 64.0 0.0
			*MESH_VERTEX 3 64.0 64.0 0.0
		}
		*MESH_FACE_LIST {
			*MESH_FACE 0: A: 0 B: 2 C: 1 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 0
			*MESH_FACE 1: A: 1 B: 2 C: 3 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 0
		}
	}
	*MATERIAL_REF 0
}
)";
	static int Sum(const std::vector<int> &px) { return px[0] + px[1] + px[2]; }
};

TEST_F(GlassFrame, AShotMarksThePaneAndASecondBreaksItOpen) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	RunFrames(2);
	const kaVec3 centre(96, 0, 40), eye(96, 0, 100);
	const kaMat3 down = kaAngles(90.0f, 0.0f, 0.0f).ToMat3();
	const std::vector<int> floor = Middle(eye, down);

	kaDict args;
	args.Set("classname", "glass_test");
	args.Set("origin", centre.ToString());
	kaEntity *ent = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
	ASSERT_TRUE(ent && ent->IsType(kaBrittleFracture::Type));
	kaBrittleFracture *glass = static_cast<kaBrittleFracture *>(ent);
	ASSERT_GT(glass->GetNumShards(), 20);
	RunFrames(2);
	EXPECT_NE(glass->GetModelDefHandle(), -1);
	const std::vector<int> intact = Middle(eye, down);
	EXPECT_NE(intact, floor) << "the pane hides the floor";

	// a bullet from above: a mark, nothing falls
	trace_t hit = {};
	hit.contact.point = centre;
	hit.contact.normal = kaVec3(0, 0, 1);
	glass->AddDamageEffect(hit, kaVec3(0, 0, -1000), "damage_glass_test");
	RunFrames(1);
	const std::vector<int> marked = Middle(eye, down);
	EXPECT_LT(Sum(marked), Sum(intact)) << "the hole darkens the glass";

	// the next one breaks it and the impulse shatters it
	glass->Damage(nullptr, nullptr, kaVec3(0, 0, -1), "damage_glass_test", 1.0f, 0);
	ASSERT_TRUE(glass->IsBroken());
	int middle = 0;
	for (int i = 0; i < glass->GetNumShards(); i++) {
		if ((glass->GetShard(i).shardClip->GetOrigin() - centre).LengthSqr() <
			(glass->GetShard(middle).shardClip->GetOrigin() - centre).LengthSqr()) {
			middle = i;
		}
	}
	glass->ApplyImpulse(nullptr, middle, centre, kaVec3(0, 0, -200));
	// the shards fall, fade and go after five seconds
	RunFrames(5200 / 16);
	ASSERT_EQ(gameLocal.FindEntity(glass->GetName()), glass) << "the shards outside the impact still hang";
	const std::vector<int> open = Middle(eye, down);
	for (int c = 0; c < 3; c++) {
		EXPECT_NEAR(open[c], floor[c], 2) << c;
	}
}

}  // namespace
