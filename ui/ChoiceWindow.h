// kaChoiceWindow: cycles through a fixed list of texts (the options of a
// settings menu), stepping on arrow keys and clicks and jumping by first
// letter, and keeps a console variable and a GUI state key in step with the
// shown entry. The choices and values are ";"-separated texts that may change
// while the GUI runs; a settings screen can have the display modes offered.
#pragma once

#include "ui/Window.h"

class kaCVar;

class kaChoiceWindow : public kaWindow {
public:
	kaChoiceWindow(kaDeviceContext *dc, kaUserInterfaceLocal *gui);
	explicit kaChoiceWindow(kaUserInterfaceLocal *gui);

	int Allocated() override { return kaWindow::Allocated(); }
	kaWinVar *GetWinVarByName(const char *name, bool winLookup = false, drawWin_t **owner = nullptr) override;
	const char *HandleEvent(const sysEvent_t *event, bool *updateVisuals) override;
	void PostParse() override;
	void Activate(bool activate, kaStr &act) override;
	void Draw(int time, float x, float y) override;
	void RunNamedEvent(const char *eventName) override;
	bool ParseInternalVar(const char *name, kaParser *src) override;

	int CurrentChoice() const { return currentChoice; }
	const kaList<kaStr> &Choices() const { return choiceList; }
	const kaList<kaStr> &Values() const { return valueList; }

private:
	void CommonInit();
	void UpdateChoicesAndVals();
	void InitVars();
	void UpdateChoice();
	void ValidateChoice();
	void UpdateVars(bool read, bool force = false);
	// The value the linked variables take for the shown entry.
	const char *CurrentValue() const;

	int currentChoice;
	int choiceType;
	kaStr latchedChoices;
	kaWinStr choicesVar;
	kaStr latchedValues;
	kaWinStr valuesVar;
	kaList<kaStr> choiceList;
	kaList<kaStr> valueList;
	kaWinStr guiVar;
	kaWinStr cvarVar;
	kaCVar *linkedCvar;
	kaMultiWinVar linkedVars;
	kaWinBool liveUpdateVar;
	kaWinStr updateGroupVar;
};
