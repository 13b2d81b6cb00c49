// The stand-in for the game core until the game object installs itself.
#include "vesk/gamesys/GameCore.h"

#include <cstdarg>
#include <cstdio>

#include "kalib/Lib.h"

namespace {

class kaGameCoreNull : public kaGameCore {
public:
	void Warning(const char *fmt, ...) override {
		char text[kaException::MAX_ERROR_LEN];
		va_list args;
		va_start(args, fmt);
		vsnprintf(text, sizeof(text), fmt, args);
		va_end(args);
		common->Warning("%s", text);
	}
	[[noreturn]] void Error(const char *fmt, ...) override {
		char text[kaException::MAX_ERROR_LEN];
		va_list args;
		va_start(args, fmt);
		vsnprintf(text, sizeof(text), fmt, args);
		va_end(args);
		common->Error("%s", text);
		// the compiler cannot see through the virtual call that Error never returns
		throw kaException(text);
	}

	int GetTime() const override { return 0; }
	int GetMSec() const override { return 0; }
	int GetFrameNum() const override { return 0; }
	int GetTimeGroupTime(int) const override { return 0; }
	void SelectTimeGroup(int) override {}

	bool IsMultiplayer() const override { return false; }
	bool IsClient() const override { return false; }
	int GameState() const override { return 0; }

	kaEntity *AsEntity(kaClass *) const override { return nullptr; }
	int GetEntityNumber(const kaEntity *) const override { return 0; }
	int GetTimeGroup(const kaEntity *) const override { return 0; }
	const char *GetEntityName(const kaEntity *) const override { return ""; }
	kaEntity *GetEntity(int) const override { return nullptr; }
	int GetSpawnCount(int) const override { return -1; }
	bool IsScriptThread(const kaClass *) const override { return false; }

	void DebugLine(const kaVec4 &, const kaVec3 &, const kaVec3 &, int, bool) override {}
	bool GetLocalPlayerView(kaVec3 &, kaMat3 &) const override { return false; }
};

kaGameCoreNull gameCoreNull;

}  // namespace

kaGameCore *gameCore = &gameCoreNull;
