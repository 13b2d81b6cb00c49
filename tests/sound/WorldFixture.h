// A sound world over a render world of three areas in a row along X (area 0
// below x = 100, area 1 up to x = 200, area 2 up to x = 300, outside beyond
// either end), joined by square openings at x = 100 and x = 200 that reach
// 50 units from the axis; test sounds made as WAV files with their shaders.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SoundFixture.h"
#include "kalib/geometry/Winding.h"
#include "sound/snd_emitter.h"
#include "sound/snd_world.h"
#include "support/NullRenderWorld.h"

namespace sound_test {

class RowWorld : public NullRenderWorld {
public:
	RowWorld() {
		for (int i = 0; i < 2; i++) {
			const float x = 100.0f * float(i + 1);
			openings[i].AddPoint(kaVec3(x, -50, -50));
			openings[i].AddPoint(kaVec3(x, 50, -50));
			openings[i].AddPoint(kaVec3(x, 50, 50));
			openings[i].AddPoint(kaVec3(x, -50, 50));
		}
	}
	int NumAreas() const override { return 3; }
	int PointInArea(const kaVec3 &p) const override {
		if (p.x < 0.0f || p.x >= 300.0f) return -1;
		return p.x < 100.0f ? 0 : (p.x < 200.0f ? 1 : 2);
	}
	int NumPortalsInArea(int area) override { return area == 1 ? 2 : (area == 0 || area == 2 ? 1 : 0); }
	portalInfo_s GetPortal(int area, int n) override {
		const int portal = area == 0 ? 0 : (area == 2 ? 1 : n);
		const int other = portal == 0 ? (area == 0 ? 1 : 0) : (area == 2 ? 1 : 2);
		return portalInfo_s{{area, other}, &openings[portal], blocking[portal], portal + 1};
	}
	void DebugBounds(const kaVec4 &, const kaBounds &, const kaVec3 &, const int) override { bounds++; }
	void DebugArrow(const kaVec4 &, const kaVec3 &, const kaVec3 &, int, const int) override { arrows++; }
	void DrawText(const char *text, const kaVec3 &, float, const kaVec4 &, const kaMat3 &, const int, const int,
		bool) override {
		texts.push_back(text);
	}

	kaWinding openings[2];
	int blocking[2] = {0, 0};  // PORTAL_BLOCKS_ bits of each opening
	int bounds = 0, arrows = 0;
	std::vector<std::string> texts;
};

class WorldTest : public SoundTest {
protected:
	void SetUp() override {
		SoundTest::SetUp();
		world.reset(static_cast<kaSoundWorldLocal *>(soundSystemLocal.AllocSoundWorld(&row)));
		soundSystemLocal.SetPlayingSoundWorld(world.get());
	}
	void TearDown() override {
		world.reset();
		SoundTest::TearDown();
	}

	// Sound files and the shaders of a text, the declarations read again.
	void Shaders(const std::string &text) {
		services.files.AddFile("sound/test.sndshd", text, 1);
		declManager->Shutdown();
		declManager->Init();
	}
	void Wav(const std::string &name, const std::vector<int16_t> &values, int channels = 1) {
		AddFile(name, wavimage::Pcm16(values, uint32_t(channels), 44100));
	}
	const kaSoundShader *Shader(const char *name) { return declManager->FindSound(name); }
	kaSoundEmitterLocal *NewEmitter(const kaVec3 &origin = kaVec3(50, 0, 0)) {
		kaSoundEmitterLocal *e = static_cast<kaSoundEmitterLocal *>(world->AllocSoundEmitter());
		soundShaderParms_t none = {};
		e->UpdateEmitter(origin, 1, &none);
		return e;
	}
	// The listener at a point, facing +X with +Y on its left, at a game time.
	void Listen(const kaVec3 &origin, int gameMsec = 0, int id = 7) {
		world->PlaceListener(origin, mat3_identity, id, gameMsec, "");
	}
	std::vector<int16_t> MixS16(int frames) {
		std::vector<int16_t> out(size_t(frames) * 2);
		soundSystemLocal.MixFrameS16(out.data(), frames);
		return out;
	}
	std::vector<float> MixFloat(int frames) {
		std::vector<float> out(size_t(frames) * 2);
		soundSystemLocal.MixFrameFloat(out.data(), frames);
		return out;
	}
	static int Now() { return soundSystemLocal.GetCurrentSampleTime(); }

	RowWorld row;
	std::unique_ptr<kaSoundWorldLocal> world;
};

// A constant value for n frames.
inline std::vector<int16_t> Dc(int n, int16_t value) {
	return std::vector<int16_t>(size_t(n), value);
}

}  // namespace sound_test
