// The engine's service interfaces keep the frontend's API out of the engine:
// none of them, nor anything they include, brings in libretro.h, which only
// the host and the C layer's file headers include.
#include <gtest/gtest.h>

#include "framework/decl/DeclManager.h"
#include "framework/services/Font.h"
#include "framework/services/Game.h"
#include "framework/services/GameEdit.h"
#include "framework/services/ModelManager.h"
#include "framework/services/RenderSystem.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"
#include "framework/session/Session.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"
#include "kalib/services/SysNull.h"

#ifdef TAVRO_LIBRETRO_H
#error "a service interface includes libretro.h"
#endif

TEST(ServiceHeaders, LeaveTheFrontendsApiInTheHost) {
	kaSysNull null;
	kaSys &host = null;
	kaStr path;
	EXPECT_FALSE(host.GetPath(PATH_SAVE, path));
	EXPECT_FALSE(host.SaveStateActive());
}
