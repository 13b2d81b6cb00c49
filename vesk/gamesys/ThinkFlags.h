// The think flags that put an entity on the active list and the signals
// through which script threads wait on an entity: shared by the entities
// and the animation code that switches its owner's flags.
#pragma once

// Bits of thinkFlags: what an active entity does in its think.
enum {
	TH_ALL = -1,
	TH_THINK = 1,
	TH_PHYSICS = 2,
	TH_ANIMATE = 4,
	TH_UPDATEVISUALS = 8,
	TH_UPDATEPARTICLES = 16,
};

// Signals through which script threads wait for something to happen to an
// entity.
enum signalNum_t {
	SIG_TOUCH = 0,
	SIG_USE = 1,
	SIG_TRIGGER = 2,
	SIG_REMOVED = 3,
	SIG_DAMAGE = 4,
	SIG_BLOCKED = 5,
	SIG_MOVER_POS1 = 6,
	SIG_MOVER_POS2 = 7,
	SIG_MOVER_1TO2 = 8,
	SIG_MOVER_2TO1 = 9,
	NUM_SIGNALS = 10,
};
