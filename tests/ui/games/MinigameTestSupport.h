// Doubles for the minigame tests: a GUI that records the named events it is
// sent, a session whose sound world records what it is told to play, and a
// fixture that installs the session, reads a GUI text and draws frames at
// chosen GUI times. Include after GuiTestSupport.h.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kalib/services/File.h"
#include "support/HostSession.h"
#include "support/NullSoundSystem.h"

namespace gui_test {

class RecordingGui : public kaUserInterfaceLocal {
public:
	void HandleNamedEvent(const char *eventName) override {
		events.push_back(eventName);
		kaUserInterfaceLocal::HandleNamedEvent(eventName);
	}
	// How often the event was sent since the list was last cleared.
	int Count(const std::string &name) const {
		int n = 0;
		for (const std::string &e : events) n += e == name;
		return n;
	}
	std::vector<std::string> events;
};

class RecordingSoundWorld : public tavro_test::NullSoundWorld {
public:
	void PlayShaderDirectly(const char *name, int channel) override { played.push_back({name, channel}); }
	int Count(const std::string &name) const {
		int n = 0;
		for (auto &p : played) n += p.first == name;
		return n;
	}
	std::vector<std::pair<std::string, int>> played;
};

class SoundSession : public HostSession {
public:
	kaSoundWorld *SoundWorld() override { return &world; }
	RecordingSoundWorld world;
};

class MinigameTest : public GuiTextTestOf<RecordingGui> {
protected:
	void SetUp() override {
		GuiTextTestOf<RecordingGui>::SetUp();
		oldSession = session;
		session = &sessionDouble;
	}
	void TearDown() override {
		session = oldSession;
		GuiTextTestOf<RecordingGui>::TearDown();
	}
	// Draws the GUI once at that time.
	void Frame(int time) {
		render.pics.clear();
		gui.Redraw(time);
	}
	// The window's save record.
	static std::string Save(kaWindow *w) {
		kaFile_Memory out("save");
		w->WriteToSaveGame(&out);
		return std::string(out.GetDataPtr(), size_t(out.Length()));
	}
	static void Restore(kaWindow *w, const std::string &record) {
		kaFile_Memory in("save", record.data(), int(record.size()));
		w->ReadFromSaveGame(&in);
	}
	std::string State(const char *key) { return gui.State().GetString(key, "(none)"); }

	SoundSession sessionDouble;
	RecordingSoundWorld &sounds = sessionDouble.world;

private:
	kaSession *oldSession = nullptr;
};

}  // namespace gui_test
