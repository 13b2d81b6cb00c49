// The scripted engine of the test build of the core: doubles of the engine's
// services the host calls (common, render system, sound system, session,
// commands, files), each doing what the script says and counting what
// reached it. A test finds the record through the core's exported
// tavro_engine_double, sets the script after Open and reads the counts.
#pragma once

#include <cstdint>

struct engineDouble_t {
	// ---- script
	int startupCalls = 14;       // Com_InitIncremental answers true this often, then false
	int fatalAtCall = 0;         // that start-up call (from 1) ends in FatalError
	int errorAtCall = 0;         // that start-up call throws a drop error that escapes
	int fatalAtFrame = 0;        // that Frame() (from 1) ends in FatalError
	int sysErrorAtFrame = 0;     // that Frame() calls sys->Error directly
	int quitAtFrame = 0;         // that Frame() calls sys->Quit
	int startProcessAtFrame = 0; // that Frame() asks sys to start a process and exit
	int commonFatalAtFrame = 0;  // that Frame() raises the real common object's FatalError
	int commonPrintAtFrame = 0;  // that Frame() prints through the real common object
	bool present = false;        // each Frame() clears the frontend's framebuffer and swaps
	int picturesPerFrame = 1;    // with present: the pictures each Frame() ends, as a load in one go ends several
	uint32_t clearColor = 0x2040c0;  // 0xRRGGBB
	bool stepColor = false;          // the picture's number replaces clearColor's red: the frame's
	                                 // number (from 1) times picturesPerFrame, plus its index in the frame
	uint32_t topColor = 0;           // not 0: the top half of the frame in this colour
	bool clearLinear = false;        // clear with clearLinearColor instead (scene values above 1 too)
	float clearLinearColor[3] = {};
	bool insideMapChange = false;    // G_SessionInsideMapChange
	float bloomAmount = -1;          // >= 0: each Frame() sets the display record's bloom amount
	int rolloffMode = -1;            // >= 0: each Frame() sets its tone curve
	bool steady = false;         // the session: a map is loaded (with mapLoaded false too)
	bool glInitialized = true;   // glConfig's GL-initialised flag
	int16_t sample = 1000;       // the mixer writes left = sample, right = -sample
	int heapAllocsPerFrame = 0;  // heap allocations counted in each frame
	unsigned rendererAllocsPerFrame = 0;
	int bytesReadPerFrame = 0;
	unsigned programs = 0, programMisses = 0;
	// the session and the sound world, for save states
	bool mapLoaded = false;        // a map is loaded
	bool loadInProgress = false;   // a map load is under way
	bool soundPlaying = false;     // a sound world is playing
	int saveBytes = 1000;          // payload of the save game the session writes
	int dspBytes = 64;             // bytes of mixer state
	bool saveFails = false;        // SaveGame answers false
	bool saveThrows = false;       // SaveGame raises a drop error
	bool guiActive = false;
	bool pumpEvents = false;       // each Frame() takes the system events as the event loop does

	// ---- observed
	int initCalls = 0, frames = 0, shutdowns = 0;
	int argc = -1;
	char argv[16][128] = {};
	char basePath[1024] = {};
	bool systemPathFound = false;
	char systemPath[1024] = {};
	int mixCalls = 0, lastMixFrames = 0;
	bool outputFloat = false;
	int setOutputFloatCalls = 0;
	int reinitCalls = 0, resetViewCalls = 0, regenerateCalls = 0;
	int freeDerivedCalls = 0, freeVertexCacheCalls = 0;
	int glsmCalls[8] = {};        // by operation
	int bufferedCommands = 0;
	char lastCommand[256] = {};
	int64_t clockAtFrame = 0;     // sys->Core_MicrosecondsPrecise in the last Frame
	int millisecondsAtFrame = 0;  // sys->GetMilliseconds in the last Frame
	uint64_t frameCountAtFrame = 0;
	int64_t realClockAtFrame = 0;
	int saves = 0, loads = 0, loadsAccepted = 0;
	int lastLoadSize = 0;          // bytes in the file the session was given
	bool activeInSave = false, activeInLoad = false;  // sys->SaveStateActive() seen
	int dspWrites = 0, dspReads = 0, lastDspSize = 0;
	bool dspIntact = false;        // the mixer state read back was the one written
	int immediateCommands = 0;     // commands run at once (the menu tag's "disconnect")
	int setRateCalls = 0, lastSampleRate = 0;
	int keyEvents = 0, charEvents = 0, mouseEvents = 0;
	int lastKey = -1, lastKeyDown = -1, lastChar = -1, mouseX = 0, mouseY = 0;
	int keyboardPolls = 0;         // sys->PollKeyboardInputEvents after the last pass
};

extern "C" engineDouble_t *tavro_engine_double(void);
