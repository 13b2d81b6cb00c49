// Any bytes as an md5anim file: read through the animation cache (a refused
// file is the lexer's error), then, when it loaded, asked for frames at times
// from far before the start to far past the end with and without a cycle
// limit, every fixed frame, poses of every joint and of the joints in reverse,
// the root's movement and turn, the bounds, and the skeleton check against a
// small mesh, so that a component, frame or joint index outside its list is
// caught.
#include <climits>
#include <cstdint>
#include <vector>

#include "MemoryFileSystem.h"
#include "QuietCommon.h"
#include "kalib/math/Math.h"
#include "kalib/math/Simd.h"
#include "kalib/services/CVarSystem.h"
#include "support/FigureModel.h"
#include "vesk/anim/Anim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	static MemoryFileSystem files;
	static const bool started = (kaLib::Init(), true);
	(void)started;
	kaLib::common = common = &quiet;
	kaLib::fileSystem = fileSystem = &files;
	files.SetFile(data, size);

	const kaMD5Anim *anim = nullptr;
	try {
		anim = animationLib.GetAnim("models/fuzz.md5anim");
	} catch (const kaException &) {
	}
	if (anim) {
		const int numJoints = anim->NumJoints();
		std::vector<kaJointQuat> joints(static_cast<size_t>(numJoints));
		std::vector<int> all(static_cast<size_t>(numJoints)), reversed(static_cast<size_t>(numJoints));
		for (int i = 0; i < numJoints; i++) {
			all[size_t(i)] = i;
			reversed[size_t(i)] = numJoints - 1 - i;
		}
		const int times[] = {INT_MIN, -1, 0, 1, 41, 500, anim->Length(), anim->Length() + 1, 123456789, INT_MAX};
		for (int time : times) {
			for (int cycles : {-1, 0, 1, 3}) {
				frameBlend_t frame;
				anim->ConvertTimeToFrame(time, cycles, frame);
				anim->GetInterpolatedFrame(frame, joints.data(), all.data(), numJoints);
				anim->GetInterpolatedFrame(frame, joints.data(), reversed.data(), numJoints / 2);
				kaVec3 origin;
				anim->GetOrigin(origin, time, cycles);
				kaQuat turn;
				anim->GetOriginRotation(turn, time, cycles);
				kaBounds bounds;
				anim->GetBounds(bounds, time, cycles);
			}
		}
		for (int f = -1; f <= anim->NumFrames() && f < 64; f++) {
			frameBlend_t frame;
			anim->GetFrameBlend(f, frame);
			anim->GetSingleFrame(f, joints.data(), all.data(), numJoints);
		}
		try {
			tavro_test::FigureModel mesh("models/fuzz.md5mesh", Md5BoxFigure());
			anim->CheckModelHierarchy(&mesh);
		} catch (const kaException &) {
		}
	}
	animationLib.Shutdown();
	return 0;
}
