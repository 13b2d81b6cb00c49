// A session without a map, a menu or a demo: nothing loads, nothing is
// recorded, a save or a load answers false (the load closes its file).
// Doubles derive from it and answer what they watch. Header only, it needs no
// test framework.
#pragma once

#include "framework/session/Session.h"
#include "kalib/services/File.h"

class NullSession : public kaSession {
public:
	void Init() override {}
	void Shutdown() override {}
	void Frame() override {}
	bool ProcessEvent(const sysEvent_t *) override { return false; }
	void Stop() override {}
	void StartMenu(bool) override {}
	kaDemoFile *RenderDemoWriteFile() override { return nullptr; }
	kaRenderWorld *RenderDemoWorld() override { return nullptr; }
	bool IsMapLoaded() const override { return false; }
	int GetMapLoadState() const override { return 0; }
	bool InsideMapChange() const override { return false; }
	kaUserInterface *GuiActive() const override { return nullptr; }
	bool SaveGame(const char *, bool, const char *, kaFile *) override { return false; }
	bool LoadGame(const char *, kaFile *file) override {
		delete file;
		return false;
	}
};
