// kaBindWindow: the widget of a controls menu that binds a key to a command.
// It shows the names of the keys bound to its command, waits for a key after
// a click, and answers with the console command that binds it or clears the
// command's bindings.
#pragma once

#include "ui/Window.h"

class kaBindWindow : public kaWindow {
public:
	kaBindWindow(kaDeviceContext *dc, kaUserInterfaceLocal *gui);
	explicit kaBindWindow(kaUserInterfaceLocal *gui);

	int Allocated() override { return kaWindow::Allocated(); }
	kaWinVar *GetWinVarByName(const char *name, bool winLookup = false, drawWin_t **owner = nullptr) override;
	const char *HandleEvent(const sysEvent_t *event, bool *updateVisuals) override;
	void PostParse() override;
	void Activate(bool activate, kaStr &act) override;
	void Draw(int time, float x, float y) override;

	bool WaitingForKey() const { return waitingForKey; }

private:
	void CommonInit();

	kaWinStr bindVar;
	bool waitingForKey;
};
