// A session double with the state the host reads, set by the test. Needs no
// test framework.
#pragma once

#include "framework/session/Session.h"
#include "kalib/services/File.h"

// The session's state as the host reads it. Save and load answer false (the
// load closes its file) unless a double derived from it does more.
class HostSession : public kaSession {
public:
	void Init() override {}
	void Shutdown() override {}
	void Frame() override {}
	bool ProcessEvent(const sysEvent_t *) override { return false; }
	void Stop() override {}
	void StartMenu(bool) override {}
	kaDemoFile *RenderDemoWriteFile() override { return nullptr; }
	kaRenderWorld *RenderDemoWorld() override { return nullptr; }

	bool IsMapLoaded() const override { return mapLoaded; }
	int GetMapLoadState() const override { return mapLoadState; }
	bool InsideMapChange() const override { return insideMapChange; }
	kaUserInterface *GuiActive() const override { return gui; }
	bool SaveGame(const char *, bool, const char *, kaFile *) override { return false; }
	bool LoadGame(const char *, kaFile *file) override;

	bool mapLoaded = false;
	int mapLoadState = 0;
	bool insideMapChange = false;
	kaUserInterface *gui = nullptr;
};

inline bool HostSession::LoadGame(const char *, kaFile *file) {
	delete file;
	return false;
}
