// The services a clip-world benchmark's scene runs on (declarations, the game
// core, a quiet common object, its files), installed for the scene's life and
// the ones before put back when it goes. Declared after the services it
// installs, so that it is made after them and gone before them.
#pragma once

#include "framework/decl/DeclManager.h"
#include "kalib/Lib.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "vesk/gamesys/GameCore.h"

class SwappedServices {
public:
	SwappedServices(kaDeclManager *decls, kaGameCore *game, kaCommon *quiet, kaFileSystem *files)
		: oldDecls(declManager), oldGame(gameCore), oldCommon(common), oldFiles(fileSystem) {
		declManager = decls;
		gameCore = game;
		common = kaLib::common = quiet;
		fileSystem = kaLib::fileSystem = files;
	}
	~SwappedServices() {
		declManager = oldDecls;
		gameCore = oldGame;
		common = kaLib::common = oldCommon;
		fileSystem = kaLib::fileSystem = oldFiles;
	}
	SwappedServices(const SwappedServices &) = delete;
	SwappedServices &operator=(const SwappedServices &) = delete;

private:
	kaDeclManager *oldDecls;
	kaGameCore *oldGame;
	kaCommon *oldCommon;
	kaFileSystem *oldFiles;
};
