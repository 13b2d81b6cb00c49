// Beams: a chain linked from beam to beam, the last only an end point, the
// errors and the hidden beam of a bad chain, switching by activation, and
// a copy read from the snapshot.
#include <string>

#include "WorldFixture.h"
#include "kalib/BitMsg.h"
#include "vesk/effects/Beam.h"

namespace {

// Loads maps of func_beam entities into a one-area world and checks each beam's end, master,
// target and hidden state. BeamKeys() writes the entity text that Load() takes, and Load() answers
// the map's error, or an empty string when there is none. The links are read only after a tic has
// run.
class Beams : public WorldTest {
protected:
	void BeforeStart() override { UseOneAreaWorld(); }
	// Null for a missing name and for an entity of another type alike, so the cast is made only on
	// a real beam.
	static kaBeam *Beam(const char *name) {
		kaEntity *ent = Named(name);
		return ent && ent->IsType(kaBeam::Type) ? static_cast<kaBeam *>(ent) : nullptr;
	}
	static std::string BeamKeys(const char *name, const char *origin, const std::string &more = "") {
		// `more` is appended as it stands, so it must already be quoted pairs of key and value.
		return std::string("\"classname\" \"func_beam\" \"name\" \"") + name + "\" \"origin\" \"" + origin + "\" " + more;
	}
};

TEST_F(Beams, AChainRunsFromBeamToBeamAndTheLastIsOnlyAnEnd) {
	ASSERT_EQ(Load({BeamKeys("a", "0 0 0", "\"target\" \"b\" \"width\" \"4\""), BeamKeys("b", "0 64 0", "\"target\" \"c\""),
				  BeamKeys("c", "0 64 32")}),
		"");
	Tics(1);
	ASSERT_NE(Beam("a"), nullptr);
	EXPECT_FALSE(Beam("a")->IsHidden());
	EXPECT_EQ(Beam("a")->GetBeamEnd(), kaVec3(0, 64, 0));
	EXPECT_EQ(Beam("a")->GetRenderEntity()->shaderParms[11], 4.0f);
	EXPECT_EQ(Beam("b")->GetBeamEnd(), kaVec3(0, 64, 32));
	EXPECT_EQ(Beam("b")->GetMaster(), Beam("a"));
	EXPECT_TRUE(Beam("c")->IsHidden());
	EXPECT_EQ(Beam("c")->GetBeamTarget(), nullptr);
	EXPECT_EQ(Beam("c")->GetMaster(), Beam("b"));

	// a save game keeps both links
	RestoreImage(Beam("b"), SaveImage(Beam("b")));
	EXPECT_EQ(Beam("b")->GetMaster(), Beam("a"));
	EXPECT_EQ(Beam("b")->GetBeamTarget(), Beam("c"));

	Activate("a", nullptr);
	EXPECT_TRUE(Beam("a")->IsHidden());
	Activate("a", nullptr);
	EXPECT_FALSE(Beam("a")->IsHidden());
}

TEST_F(Beams, ABeamWithoutABeamToEndAtStaysHiddenOrFailsTheMap) {
	ASSERT_EQ(Load({BeamKeys("a", "0 0 0"), BeamKeys("off", "0 0 0", "\"target\" \"a\" \"start_off\" \"1\"")}), "");
	Tics(1);
	EXPECT_TRUE(Beam("a")->IsHidden()) << "no targets";
	EXPECT_TRUE(Beam("off")->IsHidden()) << "linked but started off";
	EXPECT_EQ(Beam("off")->GetBeamTarget(), Beam("a"));

	const std::string error =
		Load({BeamKeys("a", "0 0 0", "\"target\" \"rec\""), "\"classname\" \"recorder\" \"name\" \"rec\""});
	// The recorder exists but is no beam, so the load fails; a beam that names no target at all
	// only hides.
	EXPECT_NE(error.find("Could not find valid beam target for 'a'"), std::string::npos) << error;
}

TEST_F(Beams, ACopyReadFromTheSnapshotEndsWhereTheOriginalDoes) {
	// "copy" names no target, so the end it has after the read can have come only from the
	// message.
	ASSERT_EQ(Load({BeamKeys("a", "0 0 0", "\"target\" \"b\""), BeamKeys("b", "0 64 0"), BeamKeys("copy", "0 0 0")}), "");
	Tics(1);
	byte buffer[256];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	kaBitMsgDelta writer;
	writer.Init(nullptr, nullptr, &msg);
	Beam("a")->WriteToSnapshot(writer);
	kaBitMsgDelta reader;
	// The const pointer picks the Init() for reading; the plain pointer above picked the one for
	// writing.
	reader.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&msg));
	Beam("copy")->ReadFromSnapshot(reader);
	EXPECT_EQ(msg.GetReadCount(), msg.GetSize()) << "read as written";
	EXPECT_EQ(Beam("copy")->GetBeamEnd(), kaVec3(0, 64, 0));
}

}  // namespace
