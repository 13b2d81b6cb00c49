// Render demos: recordings of what the render world and the sound world were
// told, frame by frame. While recording, both worlds copy what they receive
// into the demo file and the render system adds each frame's 2D drawing;
// playback feeds the records back into the session's own worlds, paced by
// game tics, without the game running. The session writes the version token
// and reads the tokens that say whose record follows.
//
// A demo is outside input: a token this build does not know, or a version it
// cannot read, ends the playback with a drop error, which returns to the menu.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/Console.h"
#include "framework/files/DemoFile.h"
#include "framework/services/RenderSystem.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"
#include "framework/session/SessionLocal.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"

namespace {

// What follows each token in the stream.
enum demoSystem_t {
	DS_FINISHED = 0,  // the demo file reads 0 once the stream is exhausted
	DS_RENDER = 1,
	DS_SOUND = 2,
	DS_VERSION = 3,
};

// The version this build records; older demos have no version token.
// Version 3 names the GUIs of the entities it records.
const int RENDERDEMO_VERSION = 3;
const int OLDEST_RENDERDEMO_VERSION = 1;

// Frames read at most in one call: the last is shown, the others caught up.
const int MAX_DEMO_FRAMES_PER_CALL = 5;

const int COMPRESS_BLOCK_BYTES = 65535;

// One loading screen drawn as the map change draws it.
void DrawLoadingScreen(kaSessionLocal &s) {
	s.insideMapChange = true;
	s.UpdateScreen(true);
	s.insideMapChange = false;
}

// Puts the demo settings the compression changes back however it ends.
class DemoSettingsScope {
public:
	DemoSettingsScope()
		: compress(cvarSystem->GetCVarInteger("com_compressDemos")),
		  preload(cvarSystem->GetCVarBool("com_preloadDemos")) {}
	~DemoSettingsScope() {
		cvarSystem->SetCVarInteger("com_compressDemos", compress);
		cvarSystem->SetCVarBool("com_preloadDemos", preload);
	}
	DemoSettingsScope(const DemoSettingsScope &) = delete;
	DemoSettingsScope &operator=(const DemoSettingsScope &) = delete;

private:
	int compress;
	bool preload;
};

}  // namespace

// ------------------------------------------------------------ recording

void kaSessionLocal::StartRecordingRenderDemo(const char *demoName) {
	if (writeDemo) {
		// a second start only stops the recording
		StopRecordingRenderDemo();
		return;
	}
	if (!demoName || !demoName[0]) {
		common->Printf("kaSessionLocal::StartRecordingRenderDemo: no name specified\n");
		return;
	}
	console->Close();
	writeDemo = new kaDemoFile;
	if (!writeDemo->OpenForWriting(demoName)) {
		common->Printf("error opening %s\n", demoName);
		delete writeDemo;
		writeDemo = nullptr;
		return;
	}
	common->Printf("recording to %s\n", writeDemo->GetName());
	writeDemo->WriteInt(DS_VERSION);
	writeDemo->WriteInt(RENDERDEMO_VERSION);
	if (sw) sw->StartWritingDemo(writeDemo);
	if (rw) rw->StartWritingDemo(writeDemo);
}

void kaSessionLocal::StopRecordingRenderDemo() {
	if (!writeDemo) {
		common->Printf("kaSessionLocal::StopRecordingRenderDemo: not recording\n");
		return;
	}
	if (sw) sw->StopWritingDemo();
	if (rw) rw->StopWritingDemo();
	common->Printf("stopped recording %s.\n", writeDemo->GetName());
	writeDemo->Close();
	delete writeDemo;
	writeDemo = nullptr;
}

void kaSessionLocal::DemoShot(const char *demoName) {
	StartRecordingRenderDemo(demoName);
	UpdateScreen(true);
	StopRecordingRenderDemo();
}

// ------------------------------------------------------------ playback

void kaSessionLocal::StartPlayingRenderDemo(kaStr demoName) {
	if (!demoName.Length()) {
		common->Printf("kaSessionLocal::StartPlayingRenderDemo: no name specified\n");
		return;
	}
	for (kaSoundWorld *world : {sw, menuSoundWorld}) {
		if (world) {
			world->StopAllSounds();
			world->PlayShaderDirectly("", 0);
		}
	}
	Stop();
	console->Close();

	guiLoading = uiManager->FindGui("guis/map/loading.gui", true, false, true);
	if (guiLoading) {
		guiLoading->SetStateString("demo", Session_Translate("#str_02087"));
	}
	demoName.DefaultFileExtension(".demo");
	readDemo = new kaDemoFile;
	if (!readDemo->OpenForReading(demoName)) {
		common->Printf("couldn't open %s\n", demoName.c_str());
		delete readDemo;
		readDemo = nullptr;
		Stop();
		StartMenu(false);
		soundSystem->SetMute(false);
		return;
	}

	DrawLoadingScreen(*this);
	if (guiLoading) {
		guiLoading->SetStateString("demo", "");
	}
	// a demo without a version token is an old one
	saveVersion = 16;
	demoVersion = OLDEST_RENDERDEMO_VERSION;
	// counted from nothing, so that a demo with no frame at all ends at once
	demoFrames = 0;
	AdvanceRenderDemo(true);
	demoFrames = 1;
	lastDemoTic = -1;
	timeDemoStartMs = SessionClockMs();
}

// Recorded frames are two tics apart: a call reads the frames the tics
// elapsed since the last one call for, at most five, and shows the last.
void kaSessionLocal::AdvanceRenderDemo(bool singleFrameOnly) {
	if (!readDemo) {
		return;
	}
	int skipFrames = 0;
	if (timeDemo || singleFrameOnly) {
		lastDemoTic = latchedTic;
	} else {
		int previous = lastDemoTic;
		lastDemoTic = latchedTic - (latchedTic & 1);
		if (previous == -1) {
			previous = latchedTic - 1;
		}
		const int elapsed = latchedTic - previous;
		if (elapsed < 2) {
			return;
		}
		skipFrames = std::min(elapsed / 2, MAX_DEMO_FRAMES_PER_CALL) - 1;
	}

	// an error in the stream ends the playback wherever the reading was
	// started, in the frame or by a console command
	try {
		ReadDemoFrames(skipFrames);
	} catch (const kaException &) {
		StopAfterError();
		throw;
	}

	if (com_showDemo.GetBool()) {
		common->Printf("frame:%i DemoTic:%i latched:%i skip:%i\n", demoFrames, lastDemoTic, latchedTic, skipFrames);
	}
}

// Reads tokens and their records until a frame more than skipFrames has been
// completed or the demo ends.
void kaSessionLocal::ReadDemoFrames(int &skipFrames) {
	while (readDemo) {
		int token = DS_FINISHED;
		readDemo->ReadInt(token);
		if (token == DS_FINISHED) {
			// a demo shot's single frame stays on screen
			if (demoFrames != 1) {
				Stop();
				StartMenu(false);
			}
			return;
		}
		if (token == DS_RENDER && rw) {
			if (rw->ProcessDemoCommand(readDemo, &demoView, &demoTimeOffset)) {
				demoFrames++;
				skipFrames--;
			}
		} else if (token == DS_SOUND && sw) {
			sw->ProcessDemoCommand(readDemo);
		} else if (token == DS_VERSION) {
			readDemo->ReadInt(demoVersion);
			common->Printf("reading a v%d render demo\n", demoVersion);
			if (demoVersion < OLDEST_RENDERDEMO_VERSION || demoVersion > RENDERDEMO_VERSION) {
				common->Error("Demo version mismatch.\n");
			}
			saveVersion = 18;
		} else {
			// also a record for a world the session does not have
			common->Error("Bad render demo token");
		}
		if (skipFrames < 0) {
			return;
		}
	}
}

void kaSessionLocal::StopPlayingRenderDemo() {
	if (!readDemo) {
		timeDemo = TD_NO;
		return;
	}
	// the session clock moves with frontend frames: a timing gives their rate over the demo
	const int endMs = SessionClockMs();
	common->Printf("stopped playing %s.\n", readDemo->GetName());
	readDemo->Close();
	delete readDemo;
	readDemo = nullptr;
	if (sw) {
		sw->StopAllSounds();
	}
	soundSystem->SetPlayingSoundWorld(menuSoundWorld);
	if (timeDemo) {
		const float seconds = float(endMs - timeDemoStartMs) * 0.001f;
		const float fps = seconds > 0.0f ? float(demoFrames) / seconds : 0.0f;
		const kaStr message = va("%i frames rendered in %3.1f seconds = %3.1f fps\n", demoFrames, seconds, fps);
		common->Printf("%s", message.c_str());
		if (timeDemo == TD_YES_THEN_QUIT) {
			cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "quit\n");
		} else {
			soundSystem->SetMute(true);
			MessageBox(MSGBOX_OK, message, "Time Demo Results", true);
			soundSystem->SetMute(false);
		}
		timeDemo = TD_NO;
	}
}

// The silent first pass runs the whole demo behind the loading screen, so
// that the timed pass finds its media loaded.
void kaSessionLocal::TimeRenderDemo(const char *demoName, bool twice) {
	const kaStr name = demoName ? demoName : "";
	soundSystem->SetMute(true);
	StartPlayingRenderDemo(name);
	if (twice && readDemo) {
		if (guiLoading) {
			guiLoading->SetStateString("demo", Session_Translate("#str_04852"));
			guiLoading->StateChanged(com_frameTime, false);
		}
		while (readDemo) {
			DrawLoadingScreen(*this);
			const int frames = demoFrames;
			AdvanceRenderDemo(true);
			// a demo shot keeps its frame on screen at the end: the pass is over
			if (readDemo && demoFrames == frames) {
				break;
			}
		}
		if (guiLoading) {
			guiLoading->SetStateString("demo", "");
		}
		StartPlayingRenderDemo(name);
	}
	if (readDemo) {
		timeDemo = TD_YES;
	}
}

// ------------------------------------------------------------ files

void kaSessionLocal::CompressDemoFile(const char *scheme, const char *demoName) {
	kaStr source = va("demos/%s", demoName);
	source.DefaultFileExtension(".demo");
	kaStr target = source;
	target.StripFileExtension();
	target += "_compressed.demo";

	DemoSettingsScope settings;
	cvarSystem->SetCVarBool("com_preloadDemos", false);
	cvarSystem->SetCVarInteger("com_compressDemos", atoi(scheme));

	kaDemoFile in, out;
	if (!in.OpenForReading(source)) {
		common->Printf("Could not open %s for reading\n", source.c_str());
		return;
	}
	if (!out.OpenForWriting(target)) {
		common->Printf("Could not open %s for writing\n", target.c_str());
		in.Close();
		return;
	}
	common->SetRefreshOnPrint(true);
	common->Printf("Compressing %s to %s...\n", source.c_str(), target.c_str());
	std::vector<char> block(COMPRESS_BLOCK_BYTES);
	int got;
	while ((got = in.Read(block.data(), COMPRESS_BLOCK_BYTES)) > 0) {
		out.Write(block.data(), got);
		common->Printf(".");
	}
	in.Close();
	out.Close();
	common->Printf("Done\n");
	common->SetRefreshOnPrint(false);
}

kaStr kaSessionLocal::FindUnusedFileName(const char *format) {
	char name[1024];
	for (int i = 0; i < 999; i++) {
		snprintf(name, sizeof(name), format, i);
		if (fileSystem->ReadFile(name, nullptr) <= 0) {
			break;
		}
	}
	return name;
}

void kaSessionLocal::ArgCompletion_DemoName(const kaCmdArgs &args, void (*callback)(const char *s)) {
	kaCmdSystem::ArgCompletion_FolderExtension(args, callback, "demos/", 1, ".demo", nullptr);
}
