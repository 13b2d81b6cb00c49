// A GUI with a real state dictionary that records what was done to it (its
// named events in order, redraws, state changes, activations) and answers
// its input events with the command texts queued in `answers`. Header only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/services/UserInterface.h"
#include "kalib/Dict.h"
#include "kalib/Str.h"
#include "kalib/services/Sys.h"

namespace tavro_test {

// Calls from the code under test land in public fields, which a test reads directly or fills
// beforehand. The state setters store each value as text in one dictionary and the getters convert
// it back, so a value set as one type can be read as another. The setters leave stateChanges
// alone; it counts only calls to StateChanged. Nothing here resets the records, so they build up
// until the test clears them.
class RecordingGui : public kaUserInterface {
public:
	explicit RecordingGui(const std::string &name) : name(name) {}
	const char *Name() const override { return name.c_str(); }
	const char *Comment() const override { return ""; }
	bool IsInteractive() const override { return true; }
	bool IsUniqued() const override { return false; }
	void SetUniqued(bool) override {}
	bool InitFromFile(const char *, bool, bool) override { return true; }
	// Takes the front text off the queue for each event and gives an empty string once the queue
	// has run out. With answers holding "a" and "b", three calls return "a", "b" and "".
	const char *HandleEvent(const sysEvent_t *event, int, bool *) override {
		events.push_back(*event);
		// Copied into a member before the front element is erased, because the returned pointer
		// must outlive the queue entry. It holds until the next call replaces the text.
		answer = answers.empty() ? "" : answers.front();
		if (!answers.empty()) answers.erase(answers.begin());
		return answer.c_str();
	}
	void HandleNamedEvent(const char *eventName) override { namedEvents.push_back(eventName); }
	void Redraw(int) override { redraws++; }
	void DrawCursor() override {}
	const kaDict &State() const override { return state; }
	void DeleteStateVar(const char *varName) override { state.Delete(varName); }
	void SetStateString(const char *varName, const char *value) override { state.Set(varName, value); }
	void SetStateBool(const char *varName, bool value) override { state.Set(varName, value ? "1" : "0"); }
	void SetStateInt(const char *varName, int value) override { state.Set(varName, va("%i", value)); }
	// Six decimals are kept, so 0.5 is stored as 0.500000 and a value as small as 0.0000001 reads
	// back as zero.
	void SetStateFloat(const char *varName, float value) override { state.Set(varName, va("%f", value)); }
	const char *GetStateString(const char *varName, const char *defaultString) const override {
		return state.GetString(varName, defaultString);
	}
	bool GetStateBool(const char *varName, const char *defaultString) const override {
		return state.GetBool(varName, defaultString);
	}
	int GetStateInt(const char *varName, const char *defaultString) const override {
		return state.GetInt(varName, defaultString);
	}
	float GetStateFloat(const char *varName, const char *defaultString) const override {
		return state.GetFloat(varName, defaultString);
	}
	void StateChanged(int, bool) override { stateChanges++; }
	void SetChildWinVarVal(const char *window, const char *var, const char *value) override {
		// Window "menu", var "text" and value "hi" are kept as menu.text=hi. None of the three may
		// be null, since they go into a std::string.
		childVars.push_back(std::string(window) + "." + var + "=" + value);
	}
	const char *Activate(bool activate, int) override {
		(activate ? activations : deactivations)++;
		return "";
	}
	void Trigger(int) override {}
	void ReadFromDemoFile(kaDemoFile *) override {}
	void WriteToDemoFile(kaDemoFile *) override {}
	bool WriteToSaveGame(kaFile *) const override { return true; }
	bool ReadFromSaveGame(kaFile *) override { return true; }
	void SetKeyBindingNames() override { bindingNameRefreshes++; }
	void SetCursor(float x, float y) override { cursor = {x, y}; }
	float CursorX() override { return cursor.first; }
	float CursorY() override { return cursor.second; }

	std::string name;
	kaDict state;
	std::vector<std::string> answers;
	std::string answer;
	std::vector<sysEvent_t> events;
	std::vector<std::string> namedEvents;
	std::vector<std::string> childVars;
	std::pair<float, float> cursor = {0, 0};
	int redraws = 0, stateChanges = 0, activations = 0, deactivations = 0, bindingNameRefreshes = 0;
};

}  // namespace tavro_test
