// The entity's sounds: the sound reference from the "s_" keys, starting and
// stopping through its emitter on new frames only, the auto-start of the
// "s_shader" sound and the script event that stops a channel.
#include "EntityFixture.h"
#include "framework/decl/DeclManager.h"
#include "support/NullSoundSystem.h"

namespace {

// Writes down what the game asks of its one emitter.
class RecordingEmitter : public tavro_test::NullSoundEmitter {
public:
	int StartSound(const kaSoundShader *shader, int channel, float diversity, int flags, bool allowSlow) override {
		// Writes the name, channel, diversity and flags, with "slow" added when slow time is
		// allowed. The fixed length of 1500 is what the tests expect to get back through the
		// entity.
		log.push_back(std::string("start ") + shader->GetName() + " " + std::to_string(channel) + " " +
			kaStr::Format("%.2f", diversity).c_str() + " " + std::to_string(flags) + (allowSlow ? " slow" : ""));
		return 1500;
	}
	void StopSound(int channel) override { log.push_back("stop " + std::to_string(channel)); }
	void UpdateEmitter(const kaVec3 &origin, int listenerId, const soundShaderParms_t *) override {
		where = origin;
		listener = listenerId;
	}
	std::vector<std::string> log;
	kaVec3 where;
	int listener = 0;
};

// Hands out its own member, so all entities share one emitter and one log, and the emitter lives
// as long as the world does.
class RecordingWorld : public tavro_test::NullSoundWorld {
public:
	kaSoundEmitter *AllocSoundEmitter() override { return &emitter; }
	RecordingEmitter emitter;
};

class SoundTest : public EntityTest {
protected:
	void SetUp() override {
		EntityTest::SetUp();
		// The world has to be in place before an entity spawns, because an "s_shader" sound starts
		// during the spawn.
		gameSoundWorld = &world;
		// sound shaders as the sound system makes them
		oldSoundAllocator = declAllocators.sound;
		declAllocators.sound = kaDeclAllocator<kaSoundShader>;
		Start("void silence() { r = $one.startSoundShader(\"\", 2); }\n");
	}
	void TearDown() override {
		// The entities go while the world is still set, since they may hold a pointer to the
		// emitter inside it.
		entities.clear();
		gameSoundWorld = nullptr;
		EntityTest::TearDown();
		declAllocators.sound = oldSoundAllocator;
	}
	RecordingWorld world;
	kaDecl *(*oldSoundAllocator)() = nullptr;
};

TEST_F(SoundTest, SoundsStartOnNewFramesThroughTheEntitysEmitter) {
	Recorder *ent = Make({{"name", "one"}, {"origin", "1 2 3"}, {"s_diversity", "0.5"}, {"snd_door", "door"}});
	const kaSoundShader *door = declManager->FindSound("door");
	ASSERT_NE(door, nullptr);
	// Starts at a value no call should leave, so the 0 written for a null shader can be seen.
	int length = -1;
	EXPECT_FALSE(ent->StartSoundShader(nullptr, 1, 0, false, &length));
	EXPECT_EQ(length, 0);
	// On a frame that is not new the call reports success without reaching the emitter, so a
	// caller goes on as if the sound had started.
	gameLocal.isNewFrame = false;
	EXPECT_TRUE(ent->StartSoundShader(door, 1, 0, false, &length)) << "a re-run tic plays nothing";
	EXPECT_TRUE(world.emitter.log.empty());
	gameLocal.isNewFrame = true;

	// The key is looked up in the spawn arguments, where "snd_door" gives the shader "door". The
	// diversity of 0.50 comes from "s_diversity", and 0x20 is logged as 32.
	EXPECT_TRUE(ent->StartSound("snd_door", 3, 0x20, false, &length));
	EXPECT_EQ(length, 1500);
	EXPECT_EQ(world.emitter.log, (std::vector<std::string>{"start door 3 0.50 32 slow"}));
	EXPECT_EQ(ent->GetRenderEntity()->soundEmitter, &world.emitter);
	EXPECT_EQ(world.emitter.where, kaVec3(1, 2, 3));
	EXPECT_EQ(world.emitter.listener, ent->entityNumber + 1);

	// An absent key with the "snd_" prefix just gives false; a name without the prefix is a game
	// error.
	EXPECT_FALSE(ent->StartSound("snd_missing", 0, 0, false, &length));
	EXPECT_EQ(tavro_test::Caught([&] { ent->StartSound("door", 0, 0, false, nullptr); }), ERR_GAME);

	ASSERT_EQ(RunScript("silence"), "");
	EXPECT_EQ(world.emitter.log.back(), "stop 2") << "an empty shader name stops the channel";
	EXPECT_EQ(GlobalFloat("r"), 0.0f);
}

TEST_F(SoundTest, TheShaderKeyStartsAtSpawnUnlessItWaitsForATrigger) {
	Make({{"s_shader", "hum"}, {"s_waitfortrigger", "1"}});
	EXPECT_TRUE(world.emitter.log.empty());
	// The sound is still started with slow time allowed although "slowmo" is 0, because the spawn
	// starts it before the group changes to 1.
	Recorder *fast = Make({{"s_shader", "hum"}, {"s_diversity", "0"}, {"slowmo", "0"}});
	EXPECT_EQ(world.emitter.log, (std::vector<std::string>{"start hum 0 0.00 0 slow"}))
		<< "the time group is chosen after the sound starts";
	EXPECT_EQ(fast->timeGroup, 1);

	kaDict args;
	args.Set("s_looping", "1");
	args.Set("s_global", "1");
	args.Set("s_volume", "-3");
	// The volume is taken as written, negative or not, and the keys left out show their defaults:
	// a diversity of -1 and a null shader.
	refSound_t ref;
	ParseSpawnArgsToRefSound(&args, &ref);
	EXPECT_EQ(ref.parms.shaderFlags, SSF_LOOPING | SSF_GLOBAL);
	EXPECT_EQ(ref.parms.volume, -3.0f);
	EXPECT_EQ(ref.diversity, -1.0f);
	EXPECT_EQ(ref.shader, nullptr);
}

}  // namespace
