// The session, as far as the common object drives it (start-up, frames,
// events, the return to the menu after an error) and the render system asks
// it about render demos. The session itself is built with its own
// subsystem, which sets the global pointer.
#pragma once

class kaDemoFile;
class kaRenderWorld;
class kaSoundWorld;
struct sysEvent_t;

class kaSession {
public:
	virtual ~kaSession() {}

	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	// Advances a map load by a step, or makes user commands and runs game tics.
	virtual void Frame() = 0;
	// Whether the session (its menus, the game) took the event.
	virtual bool ProcessEvent(const sysEvent_t *event) = 0;
	// Ends the game running, as after a map shutdown.
	virtual void Stop() = 0;
	virtual void StartMenu(bool playIntro = false) = 0;

	// The render-demo file being recorded, null when none.
	virtual kaDemoFile *RenderDemoWriteFile() = 0;
	// The render world whose demo is being recorded.
	virtual kaRenderWorld *RenderDemoWorld() = 0;
	// Redraws the loading screen in the middle of a long load step.
	virtual void PacifierUpdate() {}
	// Draws the frame: views, GUIs, the console; ends the render frame. Out
	// of sequence, it redraws the screen during a long console command.
	virtual void UpdateScreen(bool outOfSequence = true) { (void)outOfSequence; }
	// The sound world of the game or menu being run; null when none.
	virtual kaSoundWorld *SoundWorld() { return nullptr; }
};

// Null while no session is in the build.
extern kaSession *session;
