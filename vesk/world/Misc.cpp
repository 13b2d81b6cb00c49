// Entities that mark places.
#include "vesk/world/Misc.h"

KA_GAME_CLASS_DEFINE(kaPlayerStart, kaEntity)
KA_GAME_CLASS_END

KA_GAME_CLASS_DEFINE(kaLocationEntity, kaEntity)
KA_GAME_CLASS_END
