// A session whose render-demo state the test sets: the file being recorded
// (null when none), the world it records, the version of the demo being
// played and the sound world whose emitters records name.
#pragma once

#include "support/RendererDoubles.h"

namespace tavro_test {

class RenderDemoSession : public TestSession {
public:
	kaDemoFile *RenderDemoWriteFile() override { return writing; }
	kaRenderWorld *RenderDemoWorld() override { return world; }
	int RenderDemoVersion() const override { return version; }
	kaSoundWorld *SoundWorld() override { return soundWorld; }

	kaDemoFile *writing = nullptr;
	kaRenderWorld *world = nullptr;
	int version = 2;
	kaSoundWorld *soundWorld = nullptr;
};

}  // namespace tavro_test
