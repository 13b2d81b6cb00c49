// The host's input queues: the input mapping fills them once per event pass,
// sys->GetEvent drains them for the event loop.
#pragma once

// Each queue holds 32 events; an event beyond that is dropped.
static const int INPUT_QUEUE_SIZE = 32;

void Key_Event(int key, bool down);
void Mouse_Event(int dx, int dy);
void Char_Event(int ch);

// Empties the three queues (at unload).
void LibRetro_ResetInputQueues();

// The console key pair of a keyboard layout (case-insensitive name); false
// when the layout keeps the pair as it is ("english" and unknown names).
bool Sys_ConsoleKeysForLayout(const char *layout, unsigned char &unshifted, unsigned char &shifted);
