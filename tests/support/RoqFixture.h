// The surroundings of a RoQ player in a test: the render system's doubles, a
// file system in memory that can offer a whole-file background read finished
// on a chosen call, the shared decoder buffers, and pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kalib/Heap.h"
#include "kalib/services/FileSystem.h"
#include "renderer/material/Cinematic.h"
#include "support/RendererDoubles.h"
#include "support/RoqWriter.h"

namespace tavro_test {

class PrefetchFileSystem : public ::TestFileSystem {
public:
	bool BackgroundDownloadAvailable() override { return offerPrefetch; }
	void BackgroundDownload(backgroundDownload_t *request) override {
		requests++;
		pending = request;
		request->completed = false;
	}
	// Finishes the pending read on the completeOnCall-th call.
	void CompleteBackgroundDownloads() override {
		completeCalls++;
		if (pending && completeCalls >= completeOnCall) {
			pending->f->Read(pending->file.buffer, pending->file.length);
			pending->completed = true;
			pending = nullptr;
		}
	}
	void OrphanBackgroundDownload(backgroundDownload_t *request) override {
		orphans++;
		if (pending == request) {
			pending = nullptr;
		}
		CloseFile(request->f);
		Mem_Free(request->file.buffer);
		delete request;
	}
	kaFile *OpenFileRead(const char *path, bool allowCopy, const char *gameDir) override {
		opened.push_back(path);
		return ::TestFileSystem::OpenFileRead(path, allowCopy, gameDir);
	}

	bool offerPrefetch = false;
	int completeOnCall = 1 << 30;
	int requests = 0, completeCalls = 0, orphans = 0;
	backgroundDownload_t *pending = nullptr;
	std::vector<std::string> opened;
};

class RoqTest : public ::testing::Test {
protected:
	void SetUp() override {
		oldFileSystem = fileSystem;
		fileSystem = &files;
		kaCinematic::InitCinematic();
	}
	// After the players of a derived fixture are gone.
	~RoqTest() override {
		kaCinematic::ShutdownCinematic();
		fileSystem = oldFileSystem;
		EXPECT_EQ(files.filesOpen, 0);
	}

	static uint32_t Pixel(const unsigned char *frame, int width, int x, int y) {
		const unsigned char *p = frame + 4 * (y * width + x);
		return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	}
	static uint32_t Grey(int y) { return yuv_to_rgb24(y, 128, 128); }

	RendererServices services;
	PrefetchFileSystem files;

private:
	kaFileSystem *oldFileSystem = nullptr;
};

}  // namespace tavro_test
