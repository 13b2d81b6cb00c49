// The small queues between the input mapping and the event loop, and the
// poll lists user-command generation reads. A pass hands out the keys typed
// before it (with their characters, in the order typed), then polls the
// frontend once and hands out all mouse motion, then the polled keys, then
// the keys typed meanwhile, then the polled characters, and ends with one
// empty event, so the event loop never waits on the frontend.
#include "host/input_events.h"

#include <cstdint>
#include <mutex>

#include "kalib/Str.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "host/input_map.h"
#include "host/libretro_host.h"

namespace {

struct queuedEvent_t {
	int32_t a, b;
};

// A fixed ring read from the front; emptied as a whole once drained.
struct eventQueue_t {
	queuedEvent_t entries[INPUT_QUEUE_SIZE];
	uint8_t num = 0;
	uint8_t read = 0;

	void Push(int a, int b) {
		if (num >= INPUT_QUEUE_SIZE) {
			return;  // full: the event is lost
		}
		entries[num++] = {a, b};
	}
	bool Pending() const { return read < num; }
	queuedEvent_t Take() { return entries[read++]; }
	void Reset() { num = read = 0; }
};

// The keyboard callback's keys and characters, in the order typed. The
// frontend may type from a thread of its own while the engine reads: the lock
// guards every access. A ring, since it may be written while it is read.
class typedQueue_t {
public:
	// Both of a key and its character, or neither, so that no character comes
	// without its key.
	void PushKey(int key, bool down, int ch) {
		std::lock_guard<std::mutex> guard(lock);
		const int needed = (key ? 1 : 0) + (ch ? 1 : 0);
		if (count + needed > TYPED_QUEUE_SIZE) {
			return;
		}
		if (key) {
			entries[(first + count++) % TYPED_QUEUE_SIZE] = {SE_KEY, key, down ? 1 : 0, 0, nullptr};
		}
		if (ch) {
			entries[(first + count++) % TYPED_QUEUE_SIZE] = {SE_CHAR, ch, 0, 0, nullptr};
		}
	}
	bool Pending() {
		std::lock_guard<std::mutex> guard(lock);
		return count > 0;
	}
	bool Take(sysEvent_t &event) {
		std::lock_guard<std::mutex> guard(lock);
		if (!count) {
			return false;
		}
		event = entries[first];
		first = (first + 1) % TYPED_QUEUE_SIZE;
		count--;
		return true;
	}
	void Reset() {
		std::lock_guard<std::mutex> guard(lock);
		first = count = 0;
	}

private:
	std::mutex lock;
	sysEvent_t entries[TYPED_QUEUE_SIZE];
	int first = 0, count = 0;
};

struct kbdPoll_t {
	int key;
	bool state;
};

struct mousePoll_t {
	int action;  // 8: x delta, 9: y delta
	int value;
};

eventQueue_t skeys, smouse, schar_buf;
typedQueue_t styped;
bool polled_this_pass;
kaList<kbdPoll_t> kbd_polls;
kaList<mousePoll_t> mouse_polls;

const char *kbdNames[] = {"english", "french", "german", "italian", "spanish", "turkish", "norwegian", "brazilian",
	nullptr};

kaCVar in_kbd("in_kbd", "english", CVAR_SYSTEM | CVAR_ARCHIVE | CVAR_NOCHEAT | CVAR_STATIC, "keyboard layout",
	kaCmdSystem::ArgCompletion_String<kbdNames>);

// The console key, unshifted and shifted.
unsigned char consoleKeys[2] = {'`', '~'};

const int MOUSE_ACTION_DX = 8;
const int MOUSE_ACTION_DY = 9;

sysEvent_t EmptyEvent() {
	return sysEvent_t{SE_NONE, 0, 0, 0, nullptr};
}

}  // namespace

void Key_Event(int key, bool down) {
	skeys.Push(key, down ? 1 : 0);
}

void Mouse_Event(int dx, int dy) {
	smouse.Push(dx, dy);
}

void Char_Event(int ch) {
	schar_buf.Push(ch, 0);
}

void Typed_Event(int key, bool down, int ch) {
	styped.PushKey(key, down, ch);
}

// The poll's queues are emptied as a whole once drained; the typed keys' ring
// needs no such reset and keeps what the frontend typed meanwhile.
static void ResetPolledQueues() {
	skeys.Reset();
	smouse.Reset();
	schar_buf.Reset();
}

void LibRetro_ResetInputQueues() {
	ResetPolledQueues();
	styped.Reset();
}

sysEvent_t kaSysLocal::GetEvent() {
	if (!skeys.Pending() && !smouse.Pending() && !schar_buf.Pending() && !styped.Pending()) {
		ResetPolledQueues();
		if (polled_this_pass) {
			polled_this_pass = false;
			return EmptyEvent();
		}
		Sys_SetKeys();
		Sys_SetMouse();
		polled_this_pass = true;
	}
	if (smouse.Pending()) {
		const queuedEvent_t e = smouse.Take();
		mouse_polls.Append(mousePoll_t{MOUSE_ACTION_DX, e.a});
		mouse_polls.Append(mousePoll_t{MOUSE_ACTION_DY, e.b});
		return sysEvent_t{SE_MOUSE, e.a, e.b, 0, nullptr};
	}
	if (skeys.Pending()) {
		const queuedEvent_t e = skeys.Take();
		kbd_polls.Append(kbdPoll_t{e.a, e.b != 0});
		return sysEvent_t{SE_KEY, e.a, e.b, 0, nullptr};
	}
	sysEvent_t typed;
	if (styped.Take(typed)) {
		if (typed.evType == SE_KEY) {
			kbd_polls.Append(kbdPoll_t{typed.evValue, typed.evValue2 != 0});
		}
		return typed;
	}
	if (schar_buf.Pending()) {
		const queuedEvent_t e = schar_buf.Take();
		return sysEvent_t{SE_CHAR, e.a, 0, 0, nullptr};
	}
	polled_this_pass = false;
	return EmptyEvent();
}

void kaSysLocal::ClearEvents() {
	kbd_polls.SetNum(0, false);
	mouse_polls.SetNum(0, false);
}

int kaSysLocal::PollKeyboardInputEvents() {
	return kbd_polls.Num();
}

bool kaSysLocal::ReturnKeyboardInputEvent(int n, int &key, bool &state) {
	if (n >= kbd_polls.Num()) {
		return false;
	}
	key = kbd_polls[n].key;
	state = kbd_polls[n].state;
	return true;
}

void kaSysLocal::EndKeyboardInputEvents() {
	kbd_polls.SetNum(0, false);
}

int kaSysLocal::PollMouseInputEvents() {
	return mouse_polls.Num();
}

bool kaSysLocal::ReturnMouseInputEvent(int n, int &action, int &value) {
	if (n >= mouse_polls.Num()) {
		return false;
	}
	action = mouse_polls[n].action;
	value = mouse_polls[n].value;
	return true;
}

void kaSysLocal::EndMouseInputEvents() {
	mouse_polls.SetNum(0, false);
}

void kaSysLocal::InitInput() {
	kbd_polls.SetGranularity(64);
	mouse_polls.SetGranularity(64);
	in_kbd.SetModified();  // re-derive the console key
}

void kaSysLocal::ShutdownInput() {
	kbd_polls.Clear();
	mouse_polls.Clear();
}

bool Sys_ConsoleKeysForLayout(const char *layout, unsigned char &unshifted, unsigned char &shifted) {
	static const struct {
		const char *name;
		unsigned char unshifted, shifted;
	} layouts[] = {
		{"french", '<', '>'},
		{"german", '^', 176},     // degree sign
		{"italian", '\\', '|'},
		{"spanish", 186, 170},    // masculine and feminine ordinals
		{"turkish", '"', 233},    // e acute
		{"norwegian", '|', 167},  // section sign
		{"brazilian", '\'', '"'},
	};
	for (const auto &l : layouts) {
		if (layout && kaStr::Icmp(layout, l.name) == 0) {
			unshifted = l.unshifted;
			shifted = l.shifted;
			return true;
		}
	}
	return false;
}

unsigned char kaSysLocal::GetConsoleKey(bool shifted) {
	if (in_kbd.IsModified()) {
		const char *layout = in_kbd.GetString();
		if (layout && layout[0]) {
			Sys_ConsoleKeysForLayout(layout, consoleKeys[0], consoleKeys[1]);
			in_kbd.ClearModified();
		}
	}
	return consoleKeys[shifted ? 1 : 0];
}
