// An image manager for tests that records the options of every image asked
// for and answers each name with one image record of an uploaded size.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "renderer/material/Image.h"
#include "support/RendererDoubles.h"

namespace tavro_test {

// An image record as the manager would keep it, with an uploaded size.
class NamedImage : public kaImage {
public:
	NamedImage() {
		uploadedWidth = 64;
		uploadedHeight = 32;
	}
};

// What the image manager was asked for: name, filter, downsizing, repeat,
// depth and cube layout.
struct ImageRequest {
	std::string name;
	int filter, repeat, depth, cube;
	bool allowDownSize;
};

class RecordingImages : public TestImageManager {
public:
	kaImage *ImageFromFile(const char *name, textureFilter_t filter, bool allowDownSize, textureRepeat_t repeat,
		textureDepth_t depth, cubeFiles_t cube) override {
		requests.push_back({name, filter, repeat, depth, cube, allowDownSize});
		return Named(name);
	}
	kaImage *GetImage(const char *name) const override {
		return const_cast<RecordingImages *>(this)->Named(name);
	}
	kaImage *ImageFromFunction(const char *name, imageGenerator_t) override { return Named(name); }
	NamedImage *Named(const std::string &name) {
		NamedImage &image = named[name];
		image.name = name.c_str();
		return &image;
	}
	const ImageRequest *Request(const std::string &name) const {
		for (const ImageRequest &r : requests) {
			if (r.name == name) {
				return &r;
			}
		}
		return nullptr;
	}
	std::vector<ImageRequest> requests;
	std::map<std::string, NamedImage> named;
};

}  // namespace tavro_test
