// Location entities.
#include "vesk/Location.h"

// Nothing stands between the macros: the class adds no entries here.
KA_GAME_CLASS_DEFINE(kaLocationEntity, kaEntity)
KA_GAME_CLASS_END
