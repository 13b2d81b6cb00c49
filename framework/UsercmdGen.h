// User-command generation: the per-tic input record the game runs on, built
// from the keys and mouse motion the host polled, through the key bindings.
#pragma once

#include <cstdint>

// Buttons of a user command.
enum {
	BUTTON_ATTACK = 1,
	BUTTON_RUN = 2,
	BUTTON_ZOOM = 4,
	BUTTON_SCORES = 8,
	BUTTON_MLOOK = 16,  // view centring
};

// Flags of a user command.
enum {
	UCF_IMPULSE_SEQUENCE = 1,  // toggles with every new impulse
};

// Why user commands are held back (a bit each).
enum inhibit_t : int {
	INHIBIT_SESSION = 0,
	INHIBIT_ASYNC = 1,
	NUM_USERCMD_INHIBIT
};

// The mouse poll actions of the host's poll lists.
enum {
	M_DELTAX = 8,
	M_DELTAY = 9,
};

// 32 bytes; the game copies it as one block.
struct usercmd_t {
	int32_t gameFrame;      // the tic it was made for
	int32_t gameTime;       // com_frameTime of that tic
	int32_t duplicateCount;
	uint8_t buttons;
	int8_t forwardmove;     // -127 to 127
	int8_t rightmove;
	int8_t upmove;
	int16_t angles[3];      // pitch, yaw, roll; 65536 steps per turn
	int16_t mx;             // mouse motion of the tic
	int16_t my;
	uint8_t impulse;
	uint8_t flags;
	int32_t sequence;       // counts the commands made
};
static_assert(sizeof(usercmd_t) == 32, "usercmd_t is 32 bytes");

class kaUsercmdGen {
public:
	// Commands kept, by tic number.
	static constexpr int MAX_BUFFERED_USERCMD = 64;

	virtual ~kaUsercmdGen() {}

	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	// Forgets the buttons, the view and the impulse sequence for a new map.
	virtual void InitForNewMap() = 0;
	// Forgets the buttons held and the pending mouse motion.
	virtual void Clear() = 0;
	// The keys the key table holds down hold their actions again, as they did
	// before a clear; no impulse comes of them.
	virtual void HoldKeysStillDown() = 0;
	// While any reason holds, commands carry no buttons, moves or impulse.
	virtual void InhibitUsercmd(inhibit_t reason, bool inhibit) = 0;
	// Reads the host's polls of this tic and makes the tic's command, kept in
	// the ring under com_ticNumber.
	virtual usercmd_t GetDirectUsercmd() = 0;
	// The command kept for that tic.
	virtual const usercmd_t &TicCmd(int ticNumber) const = 0;
	// The mouse motion polled since the last command, in degrees (the polls
	// are read, not consumed); both 0 when there is none.
	virtual void GetPendingViewDelta(float &yaw, float &pitch) const = 0;
};

extern kaUsercmdGen *usercmdGen;

// The tic rate: commands per second and whole milliseconds per command.
extern int usercmd_hz;
extern int usercmd_msec;
extern float usercmd_msecFloat;

// Sets the tic rate: hz below 1 counts as 60 and above 1000 as 1000, so that
// a tic lasts at least a millisecond; the game is told the new rate
// (game->SetUsercmdRate).
void Usercmd_SetRate(int hz);
