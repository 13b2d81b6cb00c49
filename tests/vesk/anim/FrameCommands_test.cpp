// Frame commands: kept by frame in the order written, fired for the frames a
// call passes (wrapping past the last), each kind reaching the entity, the
// game or the console as it should, and the texts of refused commands.
#include "AnimFixture.h"

namespace {

using anim_test::AnimEntity;
using anim_test::AnimTest;

// Flash is spelled with a capital on purpose: the commands below write flash, and the emitter and
// fx events must still come back with the joint's own spelling, so the joint lookup ignores case.
const char *FIGURE = "figure box\n"
					 "joint origin ( 0 0 0 )\n"
					 "joint hips parent origin ( 0 0 32 )\n"
					 "joint Flash parent hips ( 16 0 52 )\n"
					 "anim ten frames 10 rate 24\n";

const char *DECLS = "entityDef damage_melee { }\n"
					"fx fx/spark { }\n"
					"sound click { }\n"
					"skin skins/red { }\n";

class FrameCommands : public AnimTest {
protected:
	void SetUp() override {
		AnimTest::SetUp();
		AddFigure("box", anim_test::Figure(FIGURE));
		// A made-up address, used only as a mark: 0x40 is the 64 of the "call 64" event expected
		// below.
		anims.functions["think"] = reinterpret_cast<const function_t *>(0x40);
	}
	// The anim "ten" with the body's commands.
	const kaAnim *Anim(const std::string &commands) {
		Add("def/test.def", std::string(DECLS) + "model m {\nmesh models/box.md5mesh\nanim ten models/box_ten.md5anim {\n" +
			commands + "\n}\n}\n");
		// A second call in one test finds the declarations of the first still up, so they are shut
		// down before booting again over the replaced file.
		if (booted) {
			declManager->Shutdown();
		}
		Boot();
		const kaDeclModelDef *def = ModelDef("m");
		// Anims number from 1. A definition made default has no anim 1, so a refused command shows
		// here as null.
		return def ? def->GetAnim(1) : nullptr;
	}
	// The events the entity got and what reached the game, fired from one frame to another.
	std::vector<std::string> Fire(const kaAnim *anim, int from, int to) {
		ent.events.clear();
		anims.log.clear();
		anim->CallFrameCommands(anim_test::AsEntity(&ent), from, to);
		// The entity's events come first and the game's log after them, whatever order the
		// commands fired in. The order is therefore only meaningful within each of the two groups.
		std::vector<std::string> all = ent.events;
		all.insert(all.end(), anims.log.begin(), anims.log.end());
		return all;
	}

	AnimEntity ent;
};

using Events = std::vector<std::string>;

TEST_F(FrameCommands, FireInFrameOrderThenInTheOrderWritten) {
	const kaAnim *anim = Anim("frame 5 enableLegIK 51\n"
							  "frame 5 enableLegIK 52\n"
							  "frame 2 enableLegIK 21\n"
							  "frame 5 enableLegIK 53\n");
	ASSERT_TRUE(anim) << Warnings();
	EXPECT_TRUE(anim->HasFrameCommands());
	// Frames are written from 1 but passed from 0, and the span leaves out its start and takes in
	// its end. From -1 to 9 is thus the whole anim of ten frames, and -1 is the way to include the
	// first.
	EXPECT_EQ(Fire(anim, -1, 9), Events({"legIK 21", "legIK 51", "legIK 52", "legIK 53"}));
	EXPECT_EQ(Fire(anim, 1, 3), Events());   // frame 2 (from 1) is before the span
	EXPECT_EQ(Fire(anim, 0, 1), Events({"legIK 21"}));
	// Index 4 is frame 5, which has three commands, yet a span that starts where it ends is empty
	// and not a full turn.
	EXPECT_EQ(Fire(anim, 4, 4), Events());

	const frameCommand_t *command;
	// The answer counts from 0, so the command written for frame 2 is found at 1. A kind the anim
	// lacks gives -1 and sets the command pointer to null.
	EXPECT_EQ(anim->FindFrameForFrameCommand(FC_ENABLE_LEG_IK, &command), 1);
	EXPECT_EQ(command->index, 21);
	EXPECT_EQ(anim->FindFrameForFrameCommand(FC_FOOTSTEP, &command), -1);
	EXPECT_FALSE(command);
}

TEST_F(FrameCommands, APassWrapsFromTheLastFrameToTheFirst) {
	std::string commands;
	for (int f = 1; f <= 10; f++) {
		commands += "frame " + std::to_string(f) + " enableLegIK " + std::to_string(f) + "\n";
	}
	const kaAnim *anim = Anim(commands);
	ASSERT_TRUE(anim) << Warnings();
	// From 8 to 2 the walk visits indices 9, 0, 1 and 2, which are the frames written as 10, 1, 2
	// and 3.
	EXPECT_EQ(Fire(anim, 8, 2), Events({"legIK 10", "legIK 1", "legIK 2", "legIK 3"}));
	EXPECT_EQ(Fire(anim, -1, 0), Events({"legIK 1"}));
	EXPECT_EQ(Fire(anim, 9, 0), Events({"legIK 1"}));
	// an end the walk never meets fires nothing
	EXPECT_EQ(Fire(anim, 3, 12), Events());
}

TEST_F(FrameCommands, EachKindReachesWhatItNames) {
	// Only this key is known to the entity. A command with another key still parses, and fails
	// when it fires.
	anims.soundKeys = {"snd_step"};
	const kaAnim *anim = Anim("frame 1 footstep\n"
							  "frame 1 event leftFoot\n"
							  "frame 1 call think\n"
							  "frame 1 object_call wave\n"
							  "frame 1 melee damage_melee\n"
							  "frame 1 muzzle_flash \"\"\n"
							  "frame 1 muzzle_flash flash\n"
							  "frame 1 start_emitter smoke flash particles/puff\n"
							  "frame 1 stop_emitter smoke\n"
							  "frame 1 trigger_fx flash fx/spark\n"
							  "frame 1 fire_missile_at_target flash enemy\n"  // no handler: ignored
							  "frame 2 sound_body snd_step\n"
							  "frame 2 sound_voice snd_missing\n"
							  "frame 2 sound_global click\n"
							  "frame 2 sound_chatter snd_step\n"
							  "frame 2 skin none\n"
							  "frame 2 skin skins/red\n"
							  "frame 2 fx fx/spark\n"
							  "frame 3 recordDemo\n"
							  "frame 3 recordDemo take1\n"
							  "frame 3 aviGame\n"
							  "frame 3 trigger door\n"
							  "frame 3 trigger nobody\n");
	ASSERT_TRUE(anim) << Warnings();

	// The call and object_call were written third and fourth but stand last, since they go to the
	// game's log, which Fire appends after the entity's events.
	EXPECT_EQ(Fire(anim, -1, 0),
		Events({"footstep", "leftFoot", "string damage_melee", "muzzleFlash ", "muzzleFlash flash",
			"startEmitter smoke|Flash|particles/puff", "stopEmitter smoke", "two Flash|fx/spark", "call 64",
			"object_call wave"}));

	ClearWarnings();
	// Six events for seven commands: sound_chatter adds nothing while the game's chatter flag is
	// off. With the flag on it comes fourth, which is why the next check reads index 3.
	EXPECT_EQ(Fire(anim, 0, 1), Events({"sound snd_step 3 0", "sound snd_missing 1 0", "shader 0 8", "skin none",
									 "skin skins/red", "fx fx/spark"}));
	// the missing key is a warning naming the frame from 1; the rest of the frame ran
	EXPECT_EQ(Warned("Framecommand 'sound_voice' on entity 'ent', anim 'ten', frame 2: Could not find sound "
					 "'snd_missing'"),
		1)
		<< Warnings();
	anims.chatter = true;
	EXPECT_EQ(Fire(anim, 0, 1)[3], "sound snd_step 1 0");

	// The entity gets its name only after the anim was parsed, so a trigger's target must be
	// looked up when the command fires.
	anims.entities["door"] = anim_test::AsEntity(&ent);
	ClearWarnings();
	EXPECT_EQ(Fire(anim, 1, 2), Events({"trigger"}));
	// recordDemo without a name stops the recording and with a name starts one. These go to the
	// console and not to the entity, so Fire returns the trigger alone.
	EXPECT_EQ(commands.executed, std::vector<std::string>({"0 stoprecording", "0 recordDemo take1", "0 aviGame"}));
	EXPECT_EQ(Warned("Framecommand 'trigger' on entity 'ent', anim 'ten', frame 3: Could not find entity 'nobody'"),
		1)
		<< Warnings();
}

TEST_F(FrameCommands, DirectDamageWarnsInsteadOfEndingTheMap) {
	const kaAnim *anim = Anim("frame 1 direct_damage damage_melee\nframe 1 footstep\n");
	ASSERT_TRUE(anim) << Warnings();
	// The footstep written after the failing command still fires: the warning ends neither the
	// frame nor the pass.
	EXPECT_EQ(Fire(anim, -1, 0), Events({"footstep"}));
	EXPECT_EQ(Warned("Framecommand 'direct_damage' on entity 'ent', anim 'ten', frame 1: no entity to damage"), 1);
}

TEST_F(FrameCommands, RefusedCommandsNameWhatIsWrong) {
	struct Case {
		const char *command;
		const char *message;
	};
	// Each command breaks one thing: the anim has ten frames, so 11 is the first out of range, and
	// no joint is called wing. The ones ending in a newline lack an argument, and must be refused
	// there instead of taking the brace on the next line as the missing word.
	const Case cases[] = {
		{"frame 11 footstep", "Frame 11 out of range"},
		{"frame 1 wobble", "Unknown command 'wobble'"},
		{"frame 1 melee\n", "Unexpected end of line"},
		{"frame 1 fire_missile_at_target flash\n", "Unexpected end of line"},
		{"frame 1 call nothing", "Function 'nothing' not found"},
		{"frame 1 event nothing", "Event 'nothing' not found"},
		{"frame 1 event attackMelee", "Event 'attackMelee' has arguments"},
		{"frame 1 melee nobody", "Unknown entityDef 'nobody'"},
		{"frame 1 create_missile wing", "Joint 'wing' not found"},
		{"frame 1 start_emitter smoke wing particles/puff", "Joint 'wing' not found"},
		{"frame 1 launch_projectile nobody", "Unknown projectile def"},
		{"frame 1 trigger_fx flash fx/none", "Unknown FX def"},
	};
	for (const Case &c : cases) {
		ClearWarnings();
		EXPECT_EQ(Anim(c.command), nullptr) << c.command;
		EXPECT_EQ(Warned(std::string("file def/test.def, line ") + "8: " + c.message), 1) << c.command << "\n"
																					   << Warnings();
		// The definition can still be looked up after the refusal, but in its default state: one
		// bad command costs the whole model definition, not just its anim.
		EXPECT_EQ(ModelDef("m")->GetState(), DS_DEFAULTED);
	}

	// a sound shader that is not found is warned about and kept
	ClearWarnings();
	const kaAnim *anim = Anim("frame 1 sound boom");
	ASSERT_TRUE(anim);
	EXPECT_EQ(Warned("Sound 'boom' not found"), 1) << Warnings();
	EXPECT_EQ(Fire(anim, -1, 0), Events({"shader 0 0"}));
}

}  // namespace
