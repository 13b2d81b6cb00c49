// The session until the session is built: no map, no menu, no game. With
// nothing else to own the input the console takes it, and each frame draws
// the console alone over the whole screen. Its one sound world, without a
// render world, is the playing one: the console's sounds play there.
#include "framework/Console.h"
#include "framework/files/File.h"
#include "framework/session/Session.h"
#include "renderer/RenderSystem.h"
#include "sound/sound.h"
#include "sys/sys_public.h"

namespace {

class kaSessionNull : public kaSession {
public:
	void Init() override;
	void Shutdown() override;
	void Frame() override {}
	bool ProcessEvent(const sysEvent_t *event) override { return console && console->ProcessEvent(event, true); }
	void Stop() override {}
	void StartMenu(bool) override {}
	kaDemoFile *RenderDemoWriteFile() override { return nullptr; }
	kaRenderWorld *RenderDemoWorld() override { return nullptr; }
	void UpdateScreen(bool) override;
	kaSoundWorld *SoundWorld() override { return soundWorld; }

	bool IsMapLoaded() const override { return false; }
	int GetMapLoadState() const override { return 0; }
	bool InsideMapChange() const override { return false; }
	kaUserInterface *GuiActive() const override { return nullptr; }
	bool SaveGame(const char *, bool, const char *, kaFile *) override { return false; }
	bool LoadGame(const char *, kaFile *file) override {
		delete file;
		return false;
	}

private:
	kaSoundWorld *soundWorld = nullptr;
};

// soundSystem is null only in programs that link no sound system.
void kaSessionNull::Init() {
	if (soundSystem && !soundWorld) {
		soundWorld = soundSystem->AllocSoundWorld(nullptr);
		soundSystem->SetPlayingSoundWorld(soundWorld);
	}
}

void kaSessionNull::Shutdown() {
	if (soundWorld) {
		soundSystem->SetPlayingSoundWorld(nullptr);
		delete soundWorld;
		soundWorld = nullptr;
	}
}

// renderSystem is null only in programs that link the engine core alone.
void kaSessionNull::UpdateScreen(bool) {
	if (!renderSystem || !renderSystem->IsOpenGLRunning()) {
		return;
	}
	renderSystem->BeginFrame(renderSystem->GetScreenWidth(), renderSystem->GetScreenHeight());
	console->Draw(true);
	renderSystem->EndFrame(nullptr, nullptr);
}

kaSessionNull sessionNull;

}  // namespace

kaSession *session = &sessionNull;
