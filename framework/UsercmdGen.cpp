// User-command generation. Once per tic the generator reads what the host
// polled (keys that changed, mouse motion), keeps which actions are held
// through the key bindings, and makes the tic's command from them.
#include "framework/UsercmdGen.h"

#include <cmath>
#include <cstring>

#include "framework/KeyInput.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"

// Turns polled input into one command per tic and keeps the latest ones in a ring.
// GetDirectUsercmd drains the keyboard and mouse polls into key counts and motion totals, then the
// view, buttons and moves are worked out from that state and the command goes into the slot of
// com_ticNumber. Key counts and view angles last from tic to tic, while mouse motion starts at
// zero each time. After a clear the counts are empty until keys change or HoldKeysStillDown
// refills them.
int usercmd_hz = 60;
// Integer division drops the fraction and gives 16; turning by time uses the float below, about
// 16.667.
int usercmd_msec = 1000 / 60;
float usercmd_msecFloat = 1000.0f / 60.0f;

static kaCVar sensitivity("sensitivity", "5", CVAR_SYSTEM | CVAR_ARCHIVE | CVAR_FLOAT, "mouse view sensitivity",
	1.0f, 30.0f);
static kaCVar m_pitch("m_pitch", "0.022", CVAR_SYSTEM | CVAR_ARCHIVE | CVAR_FLOAT, "mouse pitch scale");
static kaCVar m_yaw("m_yaw", "0.022", CVAR_SYSTEM | CVAR_ARCHIVE | CVAR_FLOAT, "mouse yaw scale");
static kaCVar m_invertLook("m_invertLook", "0", CVAR_SYSTEM | CVAR_ARCHIVE | CVAR_BOOL, "invert the mouse's pitch");
static kaCVar in_yawSpeed("in_yawSpeed", "140", CVAR_SYSTEM | CVAR_ARCHIVE | CVAR_FLOAT,
	"degrees per second the turn keys turn");
static kaCVar in_pitchSpeed("in_pitchSpeed", "140", CVAR_SYSTEM | CVAR_ARCHIVE | CVAR_FLOAT,
	"degrees per second the look keys look");

namespace {

const float PITCH_LIMIT = 89.0f;

// The mask wraps whole turns away: 90 degrees give 16384, 360 give 0, and -90 give 49152, which
// the signed 16 bits hold as -16384.
int16_t AngleToShort(float degrees) {
	return int16_t(int(degrees * (65536.0f / 360.0f)) & 65535);
}

// -128 is kept out so that full speed is the same size both ways; 254, from a move key and a turn
// key together, becomes 127.
int8_t ClampMove(int value) {
	return int8_t(value > 127 ? 127 : (value < -127 ? -127 : value));
}

int16_t ClampShort(int value) {
	return int16_t(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
}

class kaUsercmdGenLocal : public kaUsercmdGen {
public:
	void Init() override {
		memset(buffered, 0, sizeof(buffered));
		sequence = 0;
		inhibit = 0;
		InitForNewMap();
	}
	void Shutdown() override { Clear(); }
	void InitForNewMap() override {
		Clear();
		impulseSequence = 0;
		lastImpulse = 0;
		viewAngles[0] = viewAngles[1] = viewAngles[2] = 0.0f;
	}
	// The view, the last impulse and the inhibit bits stay. With every key marked up, the later
	// release of a key still held is dropped by KeyChanged and cannot lower a count.
	void Clear() override {
		memset(buttonState, 0, sizeof(buttonState));
		memset(keyState, 0, sizeof(keyState));
		mouseDx = mouseDy = 0;
		pendingImpulse = 0;
	}
	// Each reason owns one bit, so lifting one leaves the other in force: both together give 3,
	// and clearing bit 0 leaves 2.
	void InhibitUsercmd(inhibit_t reason, bool on) override {
		if (reason < 0 || reason >= NUM_USERCMD_INHIBIT) {
			return;
		}
		if (on) {
			inhibit |= 1 << reason;
		} else {
			inhibit &= ~(1 << reason);
		}
	}
	void HoldKeysStillDown() override;
	usercmd_t GetDirectUsercmd() override;
	// Tic 70 lands in slot 70 & 63 = 6, the slot tic 6 had, so the reference shows another command
	// once 64 tics have passed.
	const usercmd_t &TicCmd(int ticNumber) const override {
		return buffered[ticNumber & (MAX_BUFFERED_USERCMD - 1)];
	}
	void GetPendingViewDelta(float &yaw, float &pitch) const override;

private:
	void ReadKeyboardPolls();
	void ReadMousePolls();
	void KeyChanged(int key, bool down);
	int Held(int action) const { return buttonState[action] > 0 ? 1 : 0; }
	void MakeButtons(usercmd_t &cmd) const;
	void MakeMoves(usercmd_t &cmd) const;
	void TurnView();

	usercmd_t buffered[MAX_BUFFERED_USERCMD];
	int sequence = 0;
	int inhibit = 0;
	int buttonState[UB_MAX_BUTTONS] = {};  // keys holding each action
	bool keyState[K_NUM_KEYS] = {};
	int mouseDx = 0, mouseDy = 0;          // motion of this tic
	int pendingImpulse = 0;                // 0 none, else impulse + 1
	int lastImpulse = 0;
	int impulseSequence = 0;
	float viewAngles[3] = {};
};

// Two keys on one action bring its count to 2, and letting go of one leaves the action held. A
// report that repeats the known state is dropped, or one key would count twice.
void kaUsercmdGenLocal::KeyChanged(int key, bool down) {
	if (key < 0 || key >= K_NUM_KEYS || keyState[key] == down) {
		return;
	}
	keyState[key] = down;
	const int action = kaKeyInput::GetUsercmdAction(key);
	if (action <= UB_NONE || action >= UB_MAX_BUTTONS) {
		return;
	}
	if (action >= UB_IMPULSE0) {
		if (down) {
			// Stored one higher so that impulse 0 differs from none. A second impulse pressed in
			// the same tic replaces the first.
			pendingImpulse = action - UB_IMPULSE0 + 1;
		}
		return;
	}
	buttonState[action] += down ? 1 : -1;
	// A key bound to this action after it was pressed releases a hold that was never counted; a
	// negative count would swallow the next press.
	if (buttonState[action] < 0) {
		buttonState[action] = 0;
	}
}

// The keys the key table still holds down hold their actions again: the host
// tells a key's changes only, so after a clear a held key counts as up until
// pressed anew. An impulse is a press, not a hold: a held key makes none.
void kaUsercmdGenLocal::HoldKeysStillDown() {
	// This adds to the counts without checking keyState, so it belongs right after a clear;
	// otherwise held keys count double.
	for (int key = 0; key < K_NUM_KEYS; key++) {
		if (!kaKeyInput::IsDown(key)) {
			continue;
		}
		keyState[key] = true;
		const int action = kaKeyInput::GetUsercmdAction(key);
		if (action > UB_NONE && action < UB_IMPULSE0) {
			buttonState[action]++;
		}
	}
}

void kaUsercmdGenLocal::ReadKeyboardPolls() {
	const int n = sys->PollKeyboardInputEvents();
	for (int i = 0; i < n; i++) {
		int key = 0;
		bool down = false;
		if (sys->ReturnKeyboardInputEvent(i, key, down)) {
			KeyChanged(key, down);
		}
	}
	sys->EndKeyboardInputEvents();
}

void kaUsercmdGenLocal::ReadMousePolls() {
	const int n = sys->PollMouseInputEvents();
	for (int i = 0; i < n; i++) {
		int action = 0, value = 0;
		if (!sys->ReturnMouseInputEvent(i, action, value)) {
			continue;
		}
		// a storm of motion saturates instead of wrapping
		if (action == M_DELTAX) {
			mouseDx = ClampShort(mouseDx + value);
		} else if (action == M_DELTAY) {
			mouseDy = ClampShort(mouseDy + value);
		}
	}
	sys->EndMouseInputEvents();
}

// Signs and scales match TurnView: 10 counts of motion at the default 5 and 0.022 give a yaw of
// -1.1 degrees. EndMouseInputEvents is left to ReadMousePolls, which still has to read the same
// polls.
void kaUsercmdGenLocal::GetPendingViewDelta(float &yaw, float &pitch) const {
	int dx = 0, dy = 0;
	const int n = sys->PollMouseInputEvents();
	for (int i = 0; i < n; i++) {
		int action = 0, value = 0;
		if (sys->ReturnMouseInputEvent(i, action, value)) {
			dx += action == M_DELTAX ? value : 0;
			dy += action == M_DELTAY ? value : 0;
		}
	}
	const float scale = sensitivity.GetFloat();
	yaw = dx ? -m_yaw.GetFloat() * scale * float(dx) : 0.0f;
	pitch = dy ? m_pitch.GetFloat() * scale * float(dy) * (m_invertLook.GetBool() ? -1.0f : 1.0f) : 0.0f;
}

void kaUsercmdGenLocal::MakeButtons(usercmd_t &cmd) const {
	cmd.buttons = uint8_t((Held(UB_ATTACK) ? BUTTON_ATTACK : 0) | (Held(UB_SPEED) ? BUTTON_RUN : 0) |
		(Held(UB_ZOOM) ? BUTTON_ZOOM : 0) | (Held(UB_SHOWSCORES) ? BUTTON_SCORES : 0) |
		(Held(UB_CENTERVIEW) ? BUTTON_MLOOK : 0));
}

void kaUsercmdGenLocal::MakeMoves(usercmd_t &cmd) const {
	const bool strafe = Held(UB_STRAFE) != 0;
	// With strafe held the turn keys move sideways here, and TurnView skips them on the same test,
	// so they never do both.
	int right = 127 * (Held(UB_MOVERIGHT) - Held(UB_MOVELEFT));
	if (strafe) {
		right += 127 * (Held(UB_RIGHT) - Held(UB_LEFT));
	}
	cmd.rightmove = ClampMove(right);
	cmd.forwardmove = ClampMove(127 * (Held(UB_FORWARD) - Held(UB_BACK)));
	cmd.upmove = ClampMove(127 * (Held(UB_UP) - Held(UB_DOWN)));
}

void kaUsercmdGenLocal::TurnView() {
	// At 60 tics a second the default 140 degrees per second come to about 2.33 degrees a tic.
	const float seconds = usercmd_msecFloat / 1000.0f;
	if (!Held(UB_STRAFE)) {
		viewAngles[1] += in_yawSpeed.GetFloat() * seconds * float(Held(UB_LEFT) - Held(UB_RIGHT));
	}
	viewAngles[0] += in_pitchSpeed.GetFloat() * seconds * float(Held(UB_LOOKDOWN) - Held(UB_LOOKUP));
	const float scale = sensitivity.GetFloat();
	viewAngles[1] -= m_yaw.GetFloat() * scale * float(mouseDx);
	viewAngles[0] += m_pitch.GetFloat() * scale * float(mouseDy) * (m_invertLook.GetBool() ? -1.0f : 1.0f);
	// Comes after the keys and the mouse, so centring wins over pitch added in the same tic.
	if (Held(UB_CENTERVIEW)) {
		viewAngles[0] = 0.0f;
	}
	viewAngles[0] = viewAngles[0] > PITCH_LIMIT ? PITCH_LIMIT : (viewAngles[0] < -PITCH_LIMIT ? -PITCH_LIMIT : viewAngles[0]);
	// Keeps the yaw small so the float stays precise as turns add up; fmod keeps the sign, so -370
	// becomes -10.
	viewAngles[1] = std::fmod(viewAngles[1], 360.0f);
}

usercmd_t kaUsercmdGenLocal::GetDirectUsercmd() {
	mouseDx = mouseDy = 0;
	// The polls are read even while commands are inhibited, so the key counts are right when that
	// ends.
	ReadKeyboardPolls();
	ReadMousePolls();

	usercmd_t cmd;
	memset(&cmd, 0, sizeof(cmd));
	cmd.gameFrame = com_ticNumber;
	cmd.gameTime = com_frameTime;
	cmd.sequence = ++sequence;
	if (!inhibit) {
		TurnView();
		MakeButtons(cmd);
		MakeMoves(cmd);
		// The cast loses nothing, because ReadMousePolls clamps after every addition.
		cmd.mx = int16_t(mouseDx);
		cmd.my = int16_t(mouseDy);
		if (pendingImpulse) {
			// a new impulse toggles the sequence bit, so a repeat is seen too
			lastImpulse = pendingImpulse - 1;
			impulseSequence ^= UCF_IMPULSE_SEQUENCE;
			pendingImpulse = 0;
		}
		// The last impulse is repeated in later commands; only the flipped flag marks a new one.
		cmd.impulse = uint8_t(lastImpulse);
		cmd.flags = uint8_t(impulseSequence);
	} else {
		// An impulse pressed while inhibited is dropped, not saved for later. Buttons and moves
		// stay zero, but the angles below still carry the last view.
		pendingImpulse = 0;
		cmd.impulse = uint8_t(lastImpulse);
		cmd.flags = uint8_t(impulseSequence);
	}
	for (int i = 0; i < 3; i++) {
		cmd.angles[i] = AngleToShort(viewAngles[i]);
	}
	buffered[com_ticNumber & (MAX_BUFFERED_USERCMD - 1)] = cmd;
	return cmd;
}

kaUsercmdGenLocal usercmdGenLocal;

}  // namespace

kaUsercmdGen *usercmdGen = &usercmdGenLocal;
