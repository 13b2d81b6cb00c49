/*
 * Pairs contents names with their bits by position, so entries must be added or moved in both
 * tables together: index 3 gives "water" and CONTENTS_WATER, 0x4.
 */
#include "framework/ContentsFlags.h"

const char *const cm_contentsNameByIndex[] = {
	"none", "solid", "opaque", "water", "playerclip", "monsterclip", "moveableclip", "ikclip", "blood", "body",
	"corpse", "trigger", "aas_solid", "aas_obstacle", "flashlight_trigger", nullptr,
};

const int cm_contentsFlagByIndex[] = {
	-1, CONTENTS_SOLID, CONTENTS_OPAQUE, CONTENTS_WATER, CONTENTS_PLAYERCLIP, CONTENTS_MONSTERCLIP,
	CONTENTS_MOVEABLECLIP, CONTENTS_IKCLIP, CONTENTS_BLOOD, CONTENTS_BODY, CONTENTS_CORPSE, CONTENTS_TRIGGER,
	CONTENTS_AAS_SOLID, CONTENTS_AAS_OBSTACLE, CONTENTS_FLASHLIGHT_TRIGGER, 0,
};
