// Cinematic figures in the sample game's box room, on the box figure and
// its anims: numbered anims one per activation to the end and what the end
// does, the activation a wait posts, a missing anim failing the spawn, the
// missiles launched from a joint, and the save game's copy.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "vesk/game/SampleMapFixture.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/world/Animated.h"

namespace {

class Animated : public SampleMap {
protected:
	// The box room with the figure "fig" of the keys standing in it; the
	// game error of its spawn, or "".
	std::string SpawnFigure(std::initializer_list<std::pair<const char *, const char *>> keys) {
		if (!gameLocal.world) {
			LoadBoxRoom();
		}
		kaDict args;
		args.Set("classname", "func_animate");
		args.Set("name", "fig");
		args.Set("model", "player_test");
		args.Set("origin", "0 0 0");
		for (const auto &kv : keys) {
			args.Set(kv.first, kv.second);
		}
		return GameError([&] { gameLocal.SpawnEntityDef(args); });
	}
	static kaAnimated *Fig(const char *name = "fig") {
		kaEntity *ent = gameLocal.FindEntity(name);
		return ent && ent->IsType(kaAnimated::Type) ? static_cast<kaAnimated *>(ent) : nullptr;
	}
	static std::string AnimName(kaAnimated *fig) {
		const kaAnim *a = fig->GetAnimator()->GetAnim(fig->GetAnim());
		return a ? a->Name() : "";
	}
};

TEST_F(Animated, NumberedAnimsPlayOnePerActivationAndTheEndHidesThem) {
	struct Case {
		const char *remove;
		bool removed;
	};
	const Case cases[] = {{"0", false}, {"1", true}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.remove);
		ASSERT_EQ(SpawnFigure({{"num_anims", "2"}, {"anim1", "idle"}, {"anim2", "walk"}, {"remove", c.remove},
					  {"name", c.removed ? "gone" : "fig"}}),
			"");
		const char *name = c.removed ? "gone" : "fig";
		ASSERT_NE(Fig(name), nullptr);
		const std::string expected[] = {"idle", "walk"};
		for (int i = 0; i < 2; i++) {
			Fig(name)->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(nullptr));
			EXPECT_EQ(Fig(name)->GetCurrentAnimIndex(), i + 1);
			EXPECT_EQ(AnimName(Fig(name)), expected[i]);
			EXPECT_FALSE(Fig(name)->IsHidden());
		}
		Fig(name)->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(nullptr));
		EXPECT_TRUE(Fig(name)->IsHidden());
		Tics(1);
		if (c.removed) {
			EXPECT_EQ(Fig(name), nullptr);
		} else {
			ASSERT_NE(Fig(name), nullptr);
			EXPECT_EQ(Fig(name)->GetCurrentAnimIndex(), 0) << "rewound for the next round";
			Fig(name)->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(nullptr));
			EXPECT_EQ(AnimName(Fig(name)), "idle");
		}
	}
}

TEST_F(Animated, AWaitOfZeroActivatesOnTheFirstFrame) {
	ASSERT_EQ(SpawnFigure({{"num_anims", "1"}, {"anim1", "walk"}, {"wait", "0"}}), "");
	EXPECT_EQ(Fig()->GetCurrentAnimIndex(), 0);
	Tics(1);
	EXPECT_EQ(Fig()->GetCurrentAnimIndex(), 1);
}

TEST_F(Animated, AMissingAnimFailsTheSpawn) {
	const std::pair<const char *, const char *> cases[] = {{"anim", "fly"}, {"start_anim", "fly"}};
	for (const auto &c : cases) {
		EXPECT_NE(SpawnFigure({c}).find("kaAnimated 'fig' at (0 0 0): cannot find anim 'fly'"), std::string::npos)
			<< c.first;
	}
}

TEST_F(Animated, MissilesLeaveTheJointOneFrameDelayApart) {
	ASSERT_EQ(SpawnFigure({}), "");
	// three shots twelve frames apart: half a second
	Fig()->ProcessEvent(&EV_LaunchMissiles, "projectile_test", "", "head", "chest", 3, 12);
	const int start = gameLocal.time;
	std::map<int, int> firstSeen;  // spawn id to time
	for (int i = 0; i < 90; i++) {
		for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
			if (ent->IsType(kaProjectile::Type)) {
				firstSeen.emplace(gameLocal.GetSpawnId(ent), gameLocal.time - start);
			}
		}
		Tics(1);
	}
	std::vector<int> times;
	for (const auto &seen : firstSeen) {
		times.push_back(seen.second);
	}
	std::sort(times.begin(), times.end());
	ASSERT_EQ(times.size(), 3u);
	EXPECT_EQ(times[0], 0);
	for (int i = 1; i < 3; i++) {
		EXPECT_NEAR(times[size_t(i)] - times[size_t(i) - 1], 500, gameLocal.msec) << i;
	}
}

TEST_F(Animated, ASaveGameCarriesTheSequence) {
	ASSERT_EQ(SpawnFigure({{"num_anims", "2"}, {"anim1", "idle"}, {"anim2", "walk"}}), "");
	Fig()->ProcessEvent(&EV_Activate, static_cast<kaEntity *>(nullptr));
	kaFile_Memory file("image");
	kaSaveGame save(&file);
	Fig()->Save(&save);
	ASSERT_EQ(SpawnFigure({{"name", "copy"}}), "");
	kaFile_Memory in("image", file.GetDataPtr(), file.Length());
	kaRestoreGame restore(&in);
	Fig("copy")->Restore(&restore);
	EXPECT_EQ(Fig("copy")->GetCurrentAnimIndex(), 1);
	EXPECT_EQ(AnimName(Fig("copy")), "idle");
}

}  // namespace
