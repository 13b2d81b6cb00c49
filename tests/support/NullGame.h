// A game that does nothing: no clients, no media, every clock at 0. Doubles
// derive from it and answer what they watch. Header only.
#pragma once

#include "framework/Game.h"
#include "kalib/Dict.h"

namespace tavro_test {

class NullGame : public kaGame {
public:
	void Init() override {}
	void Shutdown() override {}
	void SetLocalClient(int) override {}
	const kaDict *SetUserInfo(int, const kaDict &, bool, bool) override { return nullptr; }
	const kaDict *GetUserInfo(int) override { return nullptr; }
	void SetServerInfo(const kaDict &) override {}
	const kaDict &GetPersistentPlayerInfo(int) override { return none; }
	void SetPersistentPlayerInfo(int, const kaDict &) override {}
	void CacheDictionaryMedia(const kaDict *) override {}
	void SelectTimeGroup(int) override {}
	int GetTimeGroupTime(int) override { return 0; }

private:
	kaDict none;
};

}  // namespace tavro_test
