// A RoQ player on any bytes as a video file: opened looping and not, asked for
// frames forwards, backwards and far ahead, restarted and closed.
#include <cstdint>

#include "MemoryFileSystem.h"
#include "QuietCommon.h"
#include "kalib/services/FileSystem.h"
#include "renderer/material/Cinematic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	static MemoryFileSystem files;
	kaLib::common = &quiet;
	common = &quiet;
	static bool started = (kaLib::Init(), kaCinematic::InitCinematic(), true);
	(void)started;
	fileSystem = &files;
	files.SetFile(data, size);
	for (bool loop : {false, true}) {
		kaCinematicLocal player;
		if (!player.InitFromFile("fuzz.roq", loop)) {
			continue;
		}
		player.ResetTime(0);
		for (int t : {0, 40, 1000, 300, 5000, 120000, 10}) {
			const videoFrame_t frame = player.ImageForTime(t);
			if (frame.image) {
				// the frame must lie inside the frame store
				volatile unsigned char last = frame.image[4 * frame.imageWidth * frame.imageHeight - 1];
				(void)last;
			}
		}
		player.Close();
	}
	return 0;
}
