// Command demos: the input of a game instead of its output. The file holds
// the map's spawn data (the server info, each slot's user and persistent
// info, the spawn commands) and then the log of every tic since the spawn:
// the command and the game's consistency hash for it. Playing it back spawns
// the same map from the same data and feeds the logged commands to the game;
// RunGameTic compares the hashes and stops at the first difference.
//
// The file is outside input: its dictionaries are read by the dictionary's
// checked reader, and spawn data cut short is a drop error naming the file.
#include "framework/services/UserInterface.h"
#include "framework/session/SessionLocal.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"

namespace {

const int TICS_PER_MINUTE = 3600;
const int TICS_PER_SECOND = 60;

}  // namespace

void kaSessionLocal::WriteCmdDemo(const char *demoName, bool) {
	if (!demoName || !demoName[0]) {
		common->Printf("kaSessionLocal::WriteCmdDemo: no name specified\n");
		return;
	}
	common->Printf("writing save data to %s\n", demoName);
	kaFile *f = fileSystem->OpenFileWrite(demoName);
	if (!f) {
		common->Printf("Couldn't open for writing %s\n", demoName);
		return;
	}
	SaveCmdDemoToFile(f);
	fileSystem->CloseFile(f);
}

// The log is the one of this session: a tic's record per logged tic, however
// many clients the game had (the log holds no more).
void kaSessionLocal::SaveCmdDemoToFile(kaFile *file) {
	mapSpawnData.serverInfo.WriteToFileHandle(file);
	for (int i = 0; i < SESSION_MAX_CLIENTS; i++) {
		mapSpawnData.userInfo[i].WriteToFileHandle(file);
		mapSpawnData.persistentPlayerInfo[i].WriteToFileHandle(file);
	}
	file->Write(mapSpawnData.spawnUsercmds, sizeof(mapSpawnData.spawnUsercmds));
	if (numClients < 1) {
		numClients = 1;
	}
	file->Write(cmdLog, cmdLogCount * int(sizeof(cmdLog[0])));
}

bool kaSessionLocal::LoadCmdDemoFromFile(kaFile *file) {
	mapSpawnData.serverInfo.ReadFromFileHandle(file);
	for (int i = 0; i < SESSION_MAX_CLIENTS; i++) {
		mapSpawnData.userInfo[i].ReadFromFileHandle(file);
		mapSpawnData.persistentPlayerInfo[i].ReadFromFileHandle(file);
	}
	const int bytes = int(sizeof(mapSpawnData.spawnUsercmds));
	return file->Read(mapSpawnData.spawnUsercmds, bytes) == bytes;
}

// An error in the demo's spawn data or its map's load closes the demo.
void kaSessionLocal::StartPlayingCmdDemo(const char *demoName) {
	try {
		PlayCmdDemoFile(demoName);
	} catch (const kaException &) {
		StopAfterError();
		throw;
	}
}

void kaSessionLocal::PlayCmdDemoFile(const char *demoName) {
	Stop();
	kaStr path = va("demos/%s", demoName ? demoName : "");
	path.DefaultFileExtension(".cdemo");
	cmdDemoFile = fileSystem->OpenFileRead(path, true, nullptr);
	if (!cmdDemoFile) {
		common->Printf("Couldn't open %s\n", path.c_str());
		return;
	}
	guiLoading = uiManager->FindGui("guis/map/loading.gui", true, false, true);
	if (!LoadCmdDemoFromFile(cmdDemoFile)) {
		common->Error("%s: the command demo ends inside its spawn data", path.c_str());
	}
	// the map's unload inside closes the file
	ExecuteMapChange(false);

	// opened again and read past the spawn data, to the first logged command;
	// when it cannot be, the game plays on from live input
	cmdDemoFile = fileSystem->OpenFileRead(path, true, nullptr);
	if (!cmdDemoFile) {
		common->Printf("Couldn't open %s\n", path.c_str());
		return;
	}
	if (!LoadCmdDemoFromFile(cmdDemoFile)) {
		common->Error("%s: the command demo ends inside its spawn data", path.c_str());
	}
	RunGameTic();
}

// The whole replay runs inside this call, timed on the wall clock: the
// session's clock does not move within a frontend frame.
void kaSessionLocal::TimeCmdDemo(const char *demoName) {
	StartPlayingCmdDemo(demoName);
	ClearWipe();
	UpdateScreen(true);

	const int startMs = Session_WallClockMs();
	int minuteStartMs = startMs;
	int count = 0;
	while (cmdDemoFile) {
		RunGameTic();
		count++;
		if (count % TICS_PER_MINUTE == 0) {
			const int now = Session_WallClockMs();
			common->Printf("minute %i took %3.1f seconds\n", count / TICS_PER_MINUTE,
				float(now - minuteStartMs) / 1000.0f);
			UpdateScreen(true);
			minuteStartMs = now;
		}
	}
	common->Printf("%i seconds of game, replayed in %5.1f seconds\n", count / TICS_PER_SECOND,
		float(Session_WallClockMs() - startMs) / 1000.0f);
}
