// Keys typed at the console of the shipped core, as a frontend with the
// keyboard callback tells them: several keys and their characters within one
// frame, a key pressed and let go within a frame, Shift pressed in the same
// frame as its letter. Each line runs as it was typed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/InputScript.h"
#include "frontend/SampleGameRun.h"
#include "support/TempDir.h"

using tavro_test::CopyOfArchive;
using tavro_test::Frontend;
using tavro_test::KeyEvent;
using tavro_test::LineFrom;
namespace key = tavro_test::retro_key;

namespace {

// The events of typing the text on a US keyboard, a key let go before the
// next goes down; Shift goes down before a character that needs it and up
// after it.
std::vector<KeyEvent> Keystrokes(const std::string &text) {
	static const std::string shifted = "~!@#$%^&*()_+{}|:\"<>?", base = "`1234567890-=[]\\;',./";
	std::vector<KeyEvent> events;
	for (char c : text) {
		unsigned code = static_cast<unsigned char>(c);
		bool shift = false;
		if (c >= 'A' && c <= 'Z') {
			code = unsigned(c - 'A' + 'a');
			shift = true;
		} else if (shifted.find(c) != std::string::npos) {
			code = static_cast<unsigned char>(base[shifted.find(c)]);
			shift = true;
		} else if (c == '\n') {
			code = key::RETURN;
		}
		const uint16_t mods = shift ? RETROKMOD_SHIFT : 0;
		if (shift) events.push_back({true, key::LSHIFT, 0, mods});
		events.push_back({true, code, uint32_t(static_cast<unsigned char>(c == '\n' ? '\r' : c)), mods});
		events.push_back({false, code, 0, mods});
		if (shift) events.push_back({false, key::LSHIFT, 0, 0});
	}
	return events;
}

// The events of the frame, told before it as a frontend's event loop does.
void Frame(Frontend &fe, const std::vector<KeyEvent> &events) {
	for (const KeyEvent &e : events) fe.Type(e.down, e.code, e.character, e.modifiers);
	fe.Run(1);
}

class Typing : public ::testing::Test {
protected:
	void SetUp() override {
		fe = std::make_unique<Frontend>(tavro_test::SampleGameOptions(root));
		ASSERT_TRUE(fe->Open(TAVRO_CORE)) << fe->Error();
		ASSERT_NE(fe->keyboard, nullptr) << "the core gives its keyboard callback";
		ASSERT_TRUE(fe->LoadGame(CopyOfArchive(root, "base").c_str())) << fe->Error();
		fe->Run(15);  // the main menu
		from = fe->log.size();
	}
	void TearDown() override {
		if (fe) fe->UnloadGame();
	}
	// Whether the console ran the line: its echo, then what the command printed.
	bool Ran(const std::string &line, const std::string &printed) const {
		const int echoed = LineFrom(*fe, from, "]" + line);
		return echoed >= 0 && LineFrom(*fe, size_t(echoed), printed) > echoed;
	}
	std::string Log() const {
		std::string text;
		for (size_t i = from; i < fe->log.size(); i++) text += fe->log[i].text;
		return text;
	}

	TempDir root;
	std::unique_ptr<Frontend> fe;
	size_t from = 0;
};

}  // namespace

TEST_F(Typing, AWholeLineInOneFrame) {
	Frame(*fe, Keystrokes("`echo abc_DEF 123 g_showFPS 1 \"{Q}\" (x) <y>?\n`"));
	fe->Run(2);
	EXPECT_TRUE(Ran("echo abc_DEF 123 g_showFPS 1 \"{Q}\" (x) <y>?", "abc_DEF 123 g_showFPS 1")) << Log();
}

// Across frames: a key's press and release in different frames, Shift
// pressed in the frame of its letter and let go in the next, keys of several
// lines in one frame, Backspace taking back one character.
TEST_F(Typing, KeysSpreadOverFramesAsTyped) {
	const uint16_t shift = RETROKMOD_SHIFT;
	const std::vector<std::vector<KeyEvent>> frames = {
		Keystrokes("`ec"),
		{{true, 'h', 'h', 0}},
		{{false, 'h', 0, 0}, {true, 'o', 'o', 0}, {true, ' ', ' ', 0}},
		{{false, 'o', 0, 0}, {false, ' ', 0, 0}, {true, key::LSHIFT, 0, shift}, {true, 'g', 'G', shift}},
		{{false, 'g', 0, shift}, {true, 'o', 'O', shift}, {false, 'o', 0, shift}, {false, key::LSHIFT, 0, 0},
			{true, '-', '-', 0}, {false, '-', 0, 0}, {true, key::RSHIFT, 0, shift}, {true, '-', '_', shift},
			{false, '-', 0, shift}, {false, key::RSHIFT, 0, 0}},
		Keystrokes("xy"),
		{{true, key::BACKSPACE, 8, 0}, {false, key::BACKSPACE, 0, 0}},
		Keystrokes("z\necho second\n`"),
	};
	for (const auto &events : frames) Frame(*fe, events);
	fe->Run(2);
	EXPECT_TRUE(Ran("echo GO-_xz", "GO - _xz")) << Log();
	EXPECT_TRUE(Ran("echo second", "second")) << Log();
}
