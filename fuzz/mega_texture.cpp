// A mega-texture file's header and tile paging on any bytes: the header is
// checked, the levels made, and each level's window paged around centres in
// texture space, reading tiles from wherever the header puts them.
#include <cstdint>

#include "FuzzServices.h"
#include "renderer/material/Image.h"
#include "renderer/material/MegaTexture.h"
#include "support/NullImageManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	FuzzFileServices(data, size, true);
	// no images: the levels page their tiles without one to upload to
	static tavro_test::NullImageManager noImages;
	globalImages = &noImages;
	kaMegaTexture mega;
	if (mega.InitFromMegaFile("fuzz")) {
		if (mega.levelCount < 1 || mega.levelCount > MAX_MEGA_LEVELS) abort();
		// centres from the last bytes of the file, as a view would move over it
		const uint8_t a = size ? data[size - 1] : 0, b = size > 1 ? data[size - 2] : 0;
		float centers[3][2] = {{0.5f, 0.5f}, {a / 255.0f, b / 255.0f}, {1.0f - b / 255.0f, 0.0f}};
		for (auto &center : centers) {
			for (int i = 0; i < mega.levelCount; i++) {
				mega.levels[i].UpdateForCenter(center);
			}
		}
	}
	return 0;
}
