// The contents flags: what a surface or volume is made of, as materials give
// it to their surfaces, declarations to bodies and clip models, and the
// collision model to its polygons, brushes and traces. One bit each; a mask
// of them selects what a trace or a contents test may hit.
#pragma once

enum {
	CONTENTS_SOLID = 0x1,
	CONTENTS_OPAQUE = 0x2,
	CONTENTS_WATER = 0x4,
	CONTENTS_PLAYERCLIP = 0x8,
	CONTENTS_MONSTERCLIP = 0x10,
	CONTENTS_MOVEABLECLIP = 0x20,
	CONTENTS_IKCLIP = 0x40,
	CONTENTS_BLOOD = 0x80,
	CONTENTS_BODY = 0x100,
	CONTENTS_CORPSE = 0x400,
	// Clip models traced against the render models of render entities.
	CONTENTS_RENDERMODEL = 0x800,
	CONTENTS_TRIGGER = 0x1000,
	CONTENTS_AAS_SOLID = 0x2000,
	CONTENTS_AAS_OBSTACLE = 0x4000,
	CONTENTS_FLASHLIGHT_TRIGGER = 0x8000,
	// Material-only bits: they never reach collision geometry.
	CONTENTS_AREAPORTAL = 0x100000,
	CONTENTS_NOCSG = 0x200000,
};

// The names of the contents flags, two parallel tables. Entry 0 is "none"
// with every bit set, for the console's argument completion only; name
// look-ups start at entry 1. The name table ends with a null entry, the flag
// table with 0 at the same index. Bits 0x200 and 0x800 have no name.
extern const char *const cm_contentsNameByIndex[];
extern const int cm_contentsFlagByIndex[];
