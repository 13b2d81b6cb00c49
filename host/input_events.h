// The host's input queues: the input mapping fills them once per event pass,
// the frontend's keyboard callback as keys are typed, and sys->GetEvent
// drains them for the event loop.
#pragma once

// Each queue the poll fills holds 32 events; an event beyond that is dropped.
static const int INPUT_QUEUE_SIZE = 32;
// The typed keys' queue holds more: frames in which the engine reads no
// events (a map's load) may gather a whole line typed meanwhile.
static const int TYPED_QUEUE_SIZE = 256;

void Key_Event(int key, bool down);
void Mouse_Event(int dx, int dy);
void Char_Event(int ch);

// A typed key (0: a character without a key) and the character it typed (0:
// none), queued in the order typed, the key before its character. Safe from
// any thread: the frontend may type from one of its own.
void Typed_Event(int key, bool down, int ch);

// Empties the queues (at unload).
void LibRetro_ResetInputQueues();

// The console key pair of a keyboard layout (case-insensitive name); false
// when the layout keeps the pair as it is ("english" and unknown names).
bool Sys_ConsoleKeysForLayout(const char *layout, unsigned char &unshifted, unsigned char &shifted);
