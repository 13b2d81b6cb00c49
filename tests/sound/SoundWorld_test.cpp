// Sound worlds: emitter slots and their reuse, the listener and the world's
// clock, pause, the paths of sounds through the render world's portals,
// class fades, the console's sounds, amplitudes and the debug drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "WorldFixture.h"
#include "support/Caught.h"

namespace {

using sound_test::Dc;

// Emitters play two small sounds in a world whose listener and clock the tests move by hand.
// Listen places the listener at a point, and that update also works out each sounding emitter's
// path, distance and debug drawing, so a test changes the portals or cvars first and calls Listen
// before it checks. Sample time moves when a test mixes or adds to soundTime.
class SoundWorld : public sound_test::WorldTest {
protected:
	void SetUp() override {
		WorldTest::SetUp();
		std::vector<int16_t> square(44100);
		// Runs of 50 equal values, the first at -16000 and the next at 16000, so any 51
		// neighbouring values hold both extremes. The 882 runs are an even number, so the loop
		// joins without a doubled run.
		for (size_t i = 0; i < square.size(); i++) square[i] = (i / 50) % 2 ? 16000 : -16000;
		Wav("sound/square.wav", square);
		Wav("sound/short.wav", Dc(100, 1000));
		// The longest path below is about 316 units, or 8.0 after the factor 0.0254, and a closed
		// door makes it 11.8. That is beyond the default maximum distance of 10, hence the 40.
		Shaders(
			"sound far { maxDistance 40 looping \"sound/square.wav\" }\n"
			"sound short { \"sound/short.wav\" }\n"
			"sound shaking { shakes 0.5 maxDistance 40 looping \"sound/square.wav\" }\n");
	}
	// A playing looping sound at the point, the listener placed again.
	kaSoundEmitterLocal *Sounding(const kaVec3 &origin, const kaVec3 &listener) {
		kaSoundEmitterLocal *e = NewEmitter(origin);
		e->StartSound(Shader("far"), 1);
		// The sound must be started before this, as the update gives it the distance and origin
		// the tests read.
		Listen(listener);
		return e;
	}
};

TEST_F(SoundWorld, EmitterSlotsAreReusedOnceFree) {
	cvarSystem->SetCVarBool("s_showStartSound", true);
	services.common.Clear();
	kaSoundEmitter *first = world->AllocSoundEmitter();
	EXPECT_EQ(first->Index(), 1);
	EXPECT_EQ(Printed(), "sound: appended new sound def 1\nAllocSoundEmitter = 1\n");
	EXPECT_EQ(world->AllocSoundEmitter()->Index(), 2);
	first->Free(true);
	services.common.Clear();
	// The same object is handed out again, so a pointer kept after Free refers to the new user's
	// emitter.
	EXPECT_EQ(world->AllocSoundEmitter(), first);
	EXPECT_EQ(Printed(), "sound: recycling sound def 1\nAllocSoundEmitter = 1\n");
	cvarSystem->SetCVarBool("s_showStartSound", false);

	EXPECT_EQ(world->EmitterForIndex(0), nullptr) << "slot 0 is reserved";
	EXPECT_EQ(world->EmitterForIndex(2)->Index(), 2);
	// Slots 0 to 2 exist, so 3 is the first index out of range; the message gives the index and
	// then the slot count.
	EXPECT_EQ(tavro_test::Caught([&] { world->EmitterForIndex(3); }),
		tavro_test::FailureText(ERR_DROP, CAUSE_OUT_OF_RANGE, "kaSoundWorldLocal::EmitterForIndex: 3 > 3"));
	EXPECT_EQ(tavro_test::Caught([&] { world->EmitterForIndex(-4); }),
		tavro_test::Failure(ERR_DROP, CAUSE_OUT_OF_RANGE));

	world->ClearAllSoundEmitters();
	EXPECT_EQ(world->AllocSoundEmitter()->Index(), 1) << "every slot free again";
}

TEST_F(SoundWorld, TheClockFollowsTheGameAndStandsWhilePaused) {
	Listen(kaVec3(50, 0, 0), 1000);
	kaSoundEmitterLocal *e = NewEmitter();
	e->StartSound(Shader("far"), 1);
	const int start = e->channels[0].triggerTime;
	Listen(kaVec3(50, 0, 0), 1500);
	EXPECT_EQ(e->channels[0].triggerTime, start) << "half a second is no jump";
	Listen(kaVec3(50, 0, 0), 2100);
	// The step from 1500 to 2100 ms counts in full, not just the part over half a second: the
	// trigger time moves back by 26460 samples, which puts the sound that much further on.
	EXPECT_EQ(e->channels[0].triggerTime, start + int(-600.0f * 0.001f * 44100.0f)) << "0.6 s played through";
	EXPECT_EQ(world->gameSampleTime, int(2100.0f * 0.001f * 44100.0f));

	world->Pause();
	EXPECT_TRUE(world->IsPaused());
	world->Pause();
	EXPECT_EQ(Warned("kaSoundWorldLocal::Pause: already paused"), 1);
	EXPECT_TRUE(e->channels[0].paused);
	const int before = e->channels[0].triggerTime;
	MixS16(4096);
	// With the 4096 frames just mixed, the sample clock has moved by 88200 in all, and UnPause
	// must shift the trigger time by exactly that.
	soundSystemLocal.soundTime += 2 * 44100 - 4096;
	Listen(kaVec3(150, 0, 0), 9000);
	EXPECT_EQ(world->gameMsec, 2100) << "a paused world ignores the listener";
	world->UnPause();
	EXPECT_EQ(e->channels[0].triggerTime, before + 2 * 44100) << "the sounds resume where they were";
	EXPECT_FALSE(e->channels[0].paused);
	world->UnPause();
	EXPECT_EQ(Warned("kaSoundWorldLocal::UnPause: not paused"), 1);
}

TEST_F(SoundWorld, SoundsReachTheListenerThroughThePortals) {
	// the same area: heard straight
	kaSoundEmitterLocal *near = Sounding(kaVec3(80, 30, 0), kaVec3(50, 0, 0));
	EXPECT_TRUE(near->spatializedOrigin == near->origin);
	EXPECT_EQ(near->distance, near->realDistance);
	EXPECT_NEAR(near->realDistance, std::sqrt(30.0 * 30 + 30 * 30) * 0.0254, 2e-3);

	// two portals away: through the first opening's edge, then straight
	// through the second, heard from the last portal point
	kaSoundEmitterLocal *far = Sounding(kaVec3(250, 200, 0), kaVec3(50, 0, 0));
	// The straight line to the listener would cross x = 200 at y = 150, but the path bends at y =
	// 50. From there the line to (50, 0) crosses x = 100 at y = 50/3, the point the sound is then
	// heard from.
	const double step1 = std::hypot(50.0, 150.0);                 // to (200, 50)
	const double step2 = std::hypot(100.0, 100.0 / 3.0);          // to (100, 50/3)
	const double step3 = std::hypot(50.0, 50.0 / 3.0);            // to the listener
	// the square roots are the one-step estimate: within 0.2 %
	const double path = (step1 + step2 + step3) * 0.0254;
	EXPECT_NEAR(far->distance, path, path * 2e-3);
	EXPECT_NEAR(far->spatializedOrigin.x, 100.0f, 1e-3f);
	EXPECT_NEAR(far->spatializedOrigin.y, 50.0f / 3.0f, 1e-2f);
	EXPECT_NEAR(far->realDistance, std::hypot(200.0, 200.0) * 0.0254, 0.015);
	EXPECT_EQ(far->lastValidPortalArea, 2);

	// a closed door on the way adds its distance
	const float opened = far->distance;
	row.blocking[0] = PORTAL_BLOCKS_VIEW;
	Listen(kaVec3(50, 0, 0));
	EXPECT_NEAR(far->distance - opened, 150 * 0.0254, 1e-4);
	row.blocking[0] = PORTAL_BLOCKS_SECOND;  // not a door
	Listen(kaVec3(50, 0, 0));
	// The path is worked out anew from the same points, so it matches to the last bit and an exact
	// compare holds.
	EXPECT_EQ(far->distance, opened);

	// out of reach the path does not matter; outside the world nothing moves
	Listen(kaVec3(50, 0, 0));
	const float kept = far->distance;
	Listen(kaVec3(-20, 0, 0));
	EXPECT_EQ(world->listenerArea, -1);
	// A listener in no area has no path through the portals, so the last distance stands.
	EXPECT_EQ(far->distance, kept);
}

TEST_F(SoundWorld, ClassFadesAndTheConsolesSounds) {
	world->FadeSoundClasses(1, -40, 0.5f);
	// A copy, so the check after the second call compares with the values of the first.
	const kaSoundFade fade = world->soundClassFade[1];
	EXPECT_EQ(fade.fadeEndTime - fade.fadeStartTime, 22050);
	soundSystemLocal.soundTime += 100;
	world->FadeSoundClasses(1, -40, 0.5f);
	EXPECT_EQ(world->soundClassFade[1].fadeStartTime, fade.fadeStartTime) << "the same fade runs on";
	EXPECT_THROW(world->FadeSoundClasses(4, 0, 1), kaException);
	EXPECT_EQ(services.common.lastError, "kaSoundWorldLocal::FadeSoundClasses: bad soundClass 4");

	world->PlayShaderDirectly("far", 3);
	world->PlayShaderDirectly("short", 2);
	kaSoundEmitterLocal *local = world->localSound;
	ASSERT_NE(local, nullptr);
	// The slot in channels and the channel number are separate: the first sound takes slot 0
	// whatever number it was given.
	EXPECT_EQ(local->channels[0].triggerChannel, 3);
	// far does not declare global; playing it directly adds the flag.
	EXPECT_TRUE(local->channels[0].parms.shaderFlags & SSF_GLOBAL);
	EXPECT_TRUE(local->channels[1].triggerState);
	soundSystemLocal.soundTime++;
	world->PlayShaderDirectly("short", -1);  // every channel stopped first, then channel 1
	EXPECT_TRUE(local->channels[0].triggerState);
	EXPECT_EQ(local->channels[0].triggerChannel, 1);
	EXPECT_FALSE(local->channels[1].triggerState);
	world->PlayShaderDirectly("", 1);  // stops, plays nothing
	EXPECT_FALSE(local->channels[0].triggerState);
}

TEST_F(SoundWorld, AmplitudesOfTheSoundsPlaying) {
	kaSoundEmitterLocal *e = NewEmitter(kaVec3(60, 0, 0));
	soundSystemLocal.soundTime = 100;
	EXPECT_EQ(e->CurrentAmplitude(), 0.0f) << "nothing plays";
	// The amplitude is cached for its sample time, so without this step the 0 just read would be
	// returned again.
	soundSystemLocal.soundTime++;
	e->StartSound(Shader("shaking"), 1);
	// the square's windows swing from -16000 to 16000
	const float full = atanf(32000.0f / 32767.0f) / (45.0f * kaMath::M_DEG2RAD);
	EXPECT_FLOAT_EQ(e->CurrentAmplitude(), full);
	EXPECT_EQ(e->ampTime, Now()) << "cached for the sample time";

	// shakes at the listener: the shake strength times the shader's volume
	// (1 dB); inside the minimum distance no fall-off
	Listen(kaVec3(50, 0, 0));
	EXPECT_TRUE(e->hasShakes);
	// The emitter is 10 units away, 0.25 after the factor, within the default minimum distance of
	// 1. The result is about 0.64.
	EXPECT_NEAR(world->CurrentShakeAmplitudeForPosition(0, kaVec3(50, 0, 0)),
		atanf(0.5f * soundSystemLocal.dB2Scale(1) * 32000.0f / 32767.0f) / (45.0f * kaMath::M_DEG2RAD), 1e-4f);
	cvarSystem->SetCVarString("s_constantAmplitude", "0.5");
	EXPECT_EQ(world->CurrentShakeAmplitudeForPosition(0, kaVec3(50, 0, 0)), 0.0f);
	// The sample time has not moved, so the setting goes before the cached value.
	EXPECT_EQ(e->CurrentAmplitude(), 0.5f);
}

TEST_F(SoundWorld, TheDecodingChannelsOfThePlayingWorld) {
	kaSoundEmitterLocal *a = NewEmitter();
	kaSoundEmitterLocal *b = NewEmitter();
	a->StartSound(Shader("far"), 1);
	b->StartSound(Shader("short"), 1);
	soundSystemLocal.soundTime++;
	b->StartSound(Shader("far"), 2);
	services.common.Clear();
	commands.Run("listSoundDecoders");
	EXPECT_EQ(Printed().find("  0 waiting WAV: sound/square.wav\n  1 waiting WAV: sound/short.wav\n"), 0u)
		<< Printed();
	MixS16(50);
	services.common.Clear();
	commands.Run("listSoundDecoders");
	EXPECT_NE(Printed().find("  0 decoding   0% WAV: sound/square.wav\n"), std::string::npos) << Printed();
	// The 50 frames are about half of this sound's 100 values, but only a thousandth of the square
	// wave's 44100, which is listed as 0%.
	EXPECT_NE(Printed().find("  1 decoding  51% WAV: sound/short.wav\n"), std::string::npos) << Printed();
	EXPECT_NE(Printed().find("3 decoders\n0 waiting decoders\n3 active decoders\n"), std::string::npos);

	// each decoding channel once, then -1
	std::vector<int> found;
	soundDecoderInfo_t info;
	for (int i = soundSystemLocal.GetSoundDecoderInfo(-1, info); i != -1; i = soundSystemLocal.GetSoundDecoderInfo(i, info)) {
		found.push_back(i);
		// Ends the loop, and so fails the compare below, should -1 never come.
		if (found.size() > 8) break;
	}
	// An index is 8 times the emitter's plus the channel slot: emitters 1 and 2 give 8, 16 and 17.
	EXPECT_EQ(found, (std::vector<int>{8 * a->Index(), 8 * b->Index(), 8 * b->Index() + 1}));
	// The call describes the channel after the given index: 16 leads to 17, the second slot of b.
	soundSystemLocal.GetSoundDecoderInfo(8 * b->Index(), info);
	EXPECT_EQ(info.name, "sound/square.wav");
	EXPECT_EQ(info.looping, 1);
	EXPECT_EQ(info.startTime, b->channels[1].triggerTime);
	EXPECT_EQ(info.currentTime, Now());
}

TEST_F(SoundWorld, TheDebugDrawingShowsEmittersInReach) {
	cvarSystem->SetCVarInteger("s_drawSounds", 1);
	Sounding(kaVec3(250, 200, 0), kaVec3(50, 0, 0));
	EXPECT_EQ(row.bounds, 1);
	EXPECT_EQ(row.arrows, 1) << "heard from elsewhere than it is";
	// Must hold before the texts are indexed: the emitter's index, then a line for its channel.
	ASSERT_EQ(row.texts.size(), 2u);
	EXPECT_EQ(row.texts[0], "1");
	EXPECT_EQ(row.texts[1].find("far ("), 0u);
}

}  // namespace
