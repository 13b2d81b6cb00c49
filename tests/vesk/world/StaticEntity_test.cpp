// Static models: what activation does to their visibility, contents and
// shader state, the inline ones that only hide, the colour fade, and the
// copies a save game and a snapshot make of them.
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "kalib/BitMsg.h"
#include "vesk/world/StaticEntity.h"

namespace {

// Slots of the render entity's shaderParms that an activation writes; Parm() reads them back.
const int SHADERPARM_TIMEOFFSET = 4;
const int SHADERPARM_DIVERSITY = 5;
const int SHADERPARM_MODE = 7;

class StaticEntities : public WorldTest {
protected:
	// A solid box "s" with the keys, and a second "copy" with the same keys.
	void LoadStatics(const std::string &keys, const std::string &world = "") {
		// The trailing space lets keys be empty or start right away with a quoted key.
		const std::string all = "\"classname\" \"func_static\" \"solid\" \"1\" " + keys;
		// The boxes share their keys and stand 32 units apart (x -8 to 8 and 40 to 56), so "copy"
		// can take the state of "s" without overlapping it.
		ASSERT_EQ(Load({BrushEntity("s", all, kaVec3(-8, -8, 0), kaVec3(8, 8, 16)),
					  BrushEntity("copy", all, kaVec3(40, -8, 0), kaVec3(56, 8, 16))},
					  world),
			"");
		Tics(1);
		// Static() casts without looking at the type, so the type is asserted here.
		ASSERT_TRUE(Named("s")->IsType(kaStaticEntity::Type));
	}
	static kaStaticEntity *Static(const char *name = "s") { return static_cast<kaStaticEntity *>(Named(name)); }
	static float Parm(int n, const char *name = "s") { return Static(name)->GetRenderEntity()->shaderParms[n]; }
	static kaVec4 Color(const char *name = "s") {
		kaVec4 color;
		Static(name)->GetColor(color);
		return color;
	}
};

// The presence of "hide" makes activation toggle visibility, and its value sets the state at
// spawn: "0" gives visible, hidden, visible, hidden, while no key at all leaves the model visible
// throughout.
TEST_F(StaticEntities, ActivationTogglesVisibilityOnlyWithAHideKey) {
	struct Case {
		const char *keys;
		// hidden at spawn, then after each of three activations
		std::vector<bool> hidden;
	};
	const Case cases[] = {
		{"", {false, false, false, false}},
		{"\"hide\" \"0\"", {false, true, false, true}},
		{"\"hide\" \"1\"", {true, false, true, false}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.keys);
		LoadStatics(c.keys);
		// hidden and contents begin with the state at spawn, so entry i is the state after i
		// activations; mode and diversity have no such first entry.
		std::vector<bool> hidden = {Static()->IsHidden()};
		std::vector<int> contents = {Static()->GetPhysics()->GetContents()};
		std::vector<float> mode, diversity;
		for (int i = 0; i < 3; i++) {
			// The tic moves the game time on between activations, so an offset left by the one
			// before would fail the check below. An activation at 3200 ms must store -3.2.
			Tics(1);
			Activate("s", nullptr);
			hidden.push_back(Static()->IsHidden());
			contents.push_back(Static()->GetPhysics()->GetContents());
			mode.push_back(Parm(SHADERPARM_MODE));
			diversity.push_back(Parm(SHADERPARM_DIVERSITY));
			EXPECT_FLOAT_EQ(Parm(SHADERPARM_TIMEOFFSET), -0.001f * gameLocal.time);
		}
		EXPECT_EQ(hidden, c.hidden);
		for (size_t i = 0; i < hidden.size(); i++) {
			EXPECT_EQ(contents[i], hidden[i] ? 0 : CONTENTS_SOLID) << "step " << i;
		}
		// The two parameters flip in all three cases, also without "hide", so they follow the
		// activation and not the visibility.
		EXPECT_EQ(mode, (std::vector<float>{1, 0, 1}));
		EXPECT_EQ(diversity, (std::vector<float>{1, 0, 1}));
	}
}

TEST_F(StaticEntities, InlinedModelsOnlyHide) {
	// The first text goes to the entity and the second to the world: a model can be inlined by its
	// own key or by one for the whole map.
	const std::pair<const char *, const char *> cases[] = {
		{"\"inline\" \"1\"", ""},
		{"", "\"inlineAllStatics\" \"1\""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.first) + c.second);
		LoadStatics(c.first, c.second);
		EXPECT_TRUE(Static()->IsHidden());
		EXPECT_EQ(Static()->GetPhysics()->GetContents(), 0);
	}
	// The same box without either key stays visible, which ties the hiding above to the inlining.
	LoadStatics("");
	EXPECT_FALSE(Static()->IsHidden());
}

TEST_F(StaticEntities, AFadeBlendsTheColourAndEndsOnTheTarget) {
	LoadStatics("");
	Static()->Fade(kaVec4(0, 0, 0, 1), 0.0f);
	Tics(1);
	EXPECT_TRUE(Color().Compare(kaVec4(0, 0, 0, 1), 0.001f)) << "a fade of no time ends on the next think";

	Static()->Fade(kaVec4(1, 0, 1, 1), 1.0f);
	const int start = gameLocal.time;
	while (gameLocal.time < start + 500) {
		Tics(1);
	}
	// The loop can pass 500 ms by part of a tic, so the expected colour comes from the real time.
	// The fade starts at black, so red and blue equal t itself: 512 ms gives (0.512, 0, 0.512).
	const float t = (gameLocal.time - start) / 1000.0f;
	EXPECT_TRUE(Color().Compare(kaVec4(t, 0, t, 1), 0.001f)) << Color().ToString();
	while (gameLocal.time < start + 1100) {
		Tics(1);
	}
	EXPECT_TRUE(Color().Compare(kaVec4(1, 0, 1, 1), 0.001f)) << Color().ToString();
	EXPECT_FALSE(Static()->thinkFlags & TH_THINK) << "nothing left to do";
}

TEST_F(StaticEntities, ASaveGameCarriesTheFadeUnderWay) {
	LoadStatics("\"hide\" \"0\"");
	Activate("s", nullptr);
	Static()->Fade(kaVec4(0, 0, 1, 1), 2.0f);
	// Five tics are far short of the two seconds, so the image is taken in mid-fade.
	Tics(5);
	const std::string image = SaveImage(Static());
	RestoreImage(Static("copy"), image);
	// Saving the restored copy again compares all that Save writes in one step, the fade's times
	// and colours included.
	EXPECT_EQ(SaveImage(Static("copy")), image);
	EXPECT_TRUE(Static("copy")->IsActive());
}

TEST_F(StaticEntities, ACopyReadFromTheSnapshotTakesTheColourAndVisibility) {
	LoadStatics("\"hide\" \"0\"");
	Activate("s", nullptr);
	Static()->SetColor(kaVec4(0.5f, 0.25f, 1.0f, 1.0f));
	ASSERT_TRUE(Static()->IsHidden());
	byte buffer[1024];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	kaBitMsgDelta writer;
	writer.Init(nullptr, nullptr, &msg);
	Static()->WriteToSnapshot(writer);
	kaBitMsgDelta reader;
	// The cast to const picks the Init that reads from a message; the writer above took the same
	// message as one to fill.
	reader.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&msg));
	Static("copy")->ReadFromSnapshot(reader);
	// Equal counts mean that the reader took exactly the bytes written; a field read with another
	// width or left out would show here.
	EXPECT_EQ(msg.GetReadCount(), msg.GetSize()) << "read as written";
	EXPECT_TRUE(Static("copy")->IsHidden());
	EXPECT_EQ(Static("copy")->GetPhysics()->GetContents(), 0);
	// The tolerance leaves room for a colour sent in few bits: 0.25 as 63/255 would come back as
	// about 0.247.
	EXPECT_TRUE(Color("copy").Compare(Color(), 0.01f)) << Color("copy").ToString();
}

}  // namespace
