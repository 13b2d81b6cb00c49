// Any bytes as an md5camera file: read by the camera's reader (a refused
// file is the lexer's error), then, when it loaded, every frame a time from
// far before the start to far past the end shows, at the file's rate and at
// the tic rate, with its cuts skipped; a frame outside the path, a fraction
// outside [0, 1) or a play too short to ever end its loop is a crash.
#include <climits>
#include <cstdint>

#include "QuietCommon.h"
#include "kalib/Lexer.h"
#include "kalib/math/Math.h"
#include "vesk/entities/Camera.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	static const bool started = (kaLib::Init(), true);
	(void)started;
	kaLib::common = &quiet;
	if (size > INT_MAX) {
		return 0;
	}
	kaLexer src(LEXER_ALLOW_PATH_NAMES | LEXER_NO_STRING_ESCAPES | LEXER_NO_STRING_CONCAT);
	src.LoadMemory(reinterpret_cast<const char *>(data), int(size), "cameras/fuzz.md5camera");
	int frameRate = 0;
	kaList<int> cuts;
	kaList<cameraFrame_t> frames;
	try {
		ParseCameraAnim(src, int(size), frameRate, cuts, frames);
	} catch (const kaException &) {
		return 0;
	}
	const int64_t playLength = int64_t(frames.Num() - cuts.Num()) * 1000 / frameRate;
	if (playLength < 1) {
		__builtin_trap();
	}
	const int times[] = {INT_MIN, -1001, -1, 0, 1, 16, 17, 500, 999, int(playLength) - 1, int(playLength),
		123456789, INT_MAX};
	for (int time : times) {
		for (bool atTicRate : {false, true}) {
			cameraFramePos_t pos = CameraRawFrame(time, frameRate, atTicRate, 1000.0f / 60.0f);
			if (!(pos.fraction >= 0.0f && pos.fraction < 1.0f)) {
				__builtin_trap();
			}
			const int raw = pos.index;
			CameraSkipCuts(cuts, pos);
			if (pos.cuts < 0 || pos.cuts > cuts.Num() || pos.index != raw + pos.cuts) {
				__builtin_trap();
			}
			if (pos.index >= 0 && pos.index <= frames.Num() - 2) {
				// the frames a blend reads
				const cameraFrame_t &a = frames[pos.index];
				const cameraFrame_t &b = frames[pos.index + 1];
				(void)a.rotation.ToMat3();
				(void)b.rotation.ToQuat();
			}
		}
	}
	return 0;
}
