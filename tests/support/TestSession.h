// A session that runs nothing; a test overrides what it watches.
#pragma once

#include "framework/Session.h"

namespace tavro_test {

class TestSession : public kaSession {
public:
	void Init() override {}
	void Shutdown() override {}
	void Frame() override {}
	bool ProcessEvent(const sysEvent_t *) override { return false; }
	void Stop() override {}
	void StartMenu(bool) override {}
	kaDemoFile *RenderDemoWriteFile() override { return nullptr; }
	kaRenderWorld *RenderDemoWorld() override { return nullptr; }
};

}  // namespace tavro_test
