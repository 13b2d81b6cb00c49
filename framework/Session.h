// The session, as far as the render system asks it about render demos and
// out-of-sequence screen updates. The session itself is built with its own
// subsystem, which sets the global pointer.
#pragma once

class kaDemoFile;
class kaRenderWorld;

class kaSession {
public:
	virtual ~kaSession() {}

	// The render-demo file being recorded, null when none.
	virtual kaDemoFile *RenderDemoWriteFile() = 0;
	// The render world whose demo is being recorded.
	virtual kaRenderWorld *RenderDemoWorld() = 0;
	// Redraws the loading screen in the middle of a long load step.
	virtual void PacifierUpdate() {}
	// Redraws the screen during a long console command.
	virtual void UpdateScreen(bool outOfSequence = true) { (void)outOfSequence; }
};

// Null while no session is in the build.
extern kaSession *session;
