// A game that does nothing: no clients, no media, no map, every clock at 0. Doubles
// derive from it and answer what they watch. Header only.
#pragma once

#include "framework/services/Game.h"
#include "kalib/Dict.h"

namespace tavro_test {

// Stands in for the game so that code which drives one can run alone. Setters drop what they are
// given, so a getter answers the same before and after them, and no call has to come before
// another. Its one piece of state is an empty dictionary, needed where the interface returns a
// reference.
class NullGame : public kaGame {
public:
	void Init() override {}
	void Shutdown() override {}
	void SetLocalClient(int) override {}
	const kaDict *SetUserInfo(int, const kaDict &, bool, bool) override { return nullptr; }
	const kaDict *GetUserInfo(int) override { return nullptr; }
	void SetServerInfo(const kaDict &) override {}
	// A reference cannot be null, unlike the answers for user info, so each client number gets the
	// same empty member. It stays valid as long as this object lives.
	const kaDict &GetPersistentPlayerInfo(int) override { return none; }
	void SetPersistentPlayerInfo(int, const kaDict &) override {}
	void InitFromNewMap(const char *, kaRenderWorld *, kaSoundWorld *, bool, bool, int) override {}
	bool InitFromNewMapPump() override { return false; }
	bool InitFromSaveGame(const char *, kaRenderWorld *, kaSoundWorld *, kaFile *) override { return false; }
	bool RestoreVisualsStep(int) override { return false; }
	void SaveGame(kaFile *) override {}
	void MapShutdown() override {}
	void SpawnPlayer(int) override {}
	// The empty parentheses value-initialise the result, so a plain struct comes back zeroed and
	// not with leftover bytes.
	gameFrameResult_t RunFrame(const usercmd_t *) override { return gameFrameResult_t(); }
	bool Draw(int) override { return false; }
	// The GUI pointer is not written, so a caller must have set it beforehand.
	escReply_t HandleESC(kaUserInterface **) override { return ESC_MAIN; }
	kaUserInterface *StartMenu() override { return nullptr; }
	const char *HandleGuiCommands(const char *) override { return nullptr; }
	void HandleMainMenuCommands(const char *, kaUserInterface *) override {}
	void ReloadImages(const kaCmdArgs &) override {}
	void CacheDictionaryMedia(const kaDict *) override {}
	void SetUsercmdRate(int) override {}
	void SelectTimeGroup(int) override {}
	int GetTimeGroupTime(int) override { return 0; }

private:
	kaDict none;
};

}  // namespace tavro_test
