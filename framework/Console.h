// The console: the scroll-back of everything printed, the notify lines shown
// over the game, and the edit line with its history and Tab completion.
#pragma once

#include "kalib/Str.h"

struct sysEvent_t;

class kaConsole {
public:
	virtual ~kaConsole() {}

	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	// Finds the character sheet and the background the console draws with.
	virtual void LoadGraphics() = 0;
	// Takes a printed text (with colour escapes) into the scroll-back.
	virtual void Print(const char *text) = 0;
	// Whether the console takes the event: the toggle key always, keys and
	// characters while it is open or forceAccept says nothing else owns input.
	virtual bool ProcessEvent(const sysEvent_t *event, bool forceAccept) = 0;
	virtual bool Active() const = 0;
	virtual void Close() = 0;
	virtual void ClearNotifyLines() = 0;
	// The whole screen, else the open console over half of it, else the
	// notify lines.
	virtual void Draw(bool forceFullScreen) = 0;
};

extern kaConsole *console;

// The scroll-back, oldest line first (the newest is the one being written),
// and the edit line's text.
int Con_NumLines();
const char *Con_Line(int i);
const char *Con_EditText();
