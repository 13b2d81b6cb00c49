// The navigation tests' files, built by hand with AASBuilder, written into the
// test file system and loaded back as the game loads them:
// - a corridor along x of areas A (x 0..100), B (100..400) and C (400..500),
//   floor at z 0, 100 high, y -50..50, with walk links both ways at x 100 and
//   x 400 crossing the floor edges there, each costing 10;
// - a room with a ledge: an upper floor U (x 0..100, floor at z 64) above the
//   lower room L (x 100..300, floor at z 0), joined by one walk-off-ledge link;
// - two areas whose floors differ by a step.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/AASBuilder.h"
#include "support/TestServices.h"
#include "kalib/Lib.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "vesk/ai/AAS_local.h"

inline kaBounds Box(float x0, float y0, float z0, float x1, float y1, float z1) {
	return kaBounds(kaVec3(x0, y0, z0), kaVec3(x1, y1, z1));
}

class AASTest : public ServicesTest {
protected:
	// the game reaches the engine through its own pointers
	AASTest() : oldCommon(common), oldFiles(fileSystem) {
		static const bool started = (kaLib::Init(), true);
		(void)started;
		common = &services.common;
		fileSystem = &services.files;
	}
	~AASTest() override {
		aas.reset();
		common = oldCommon;
		fileSystem = oldFiles;
	}

	// The corridor's builder; water puts B in water.
	AASBuilder Corridor(bool water = false, int bFlags = AREA_FLOOR | AREA_REACHABLE_WALK, int bContents = 0) {
		AASBuilder b;
		A = b.AddArea(Box(0, -50, 0, 100, 50, 100));
		B = b.AddArea(Box(100, -50, 0, 400, 50, 100), bFlags, bContents | (water ? AREACONTENTS_WATER : 0));
		C = b.AddArea(Box(400, -50, 0, 500, 50, 100));
		LinkCorridor(b);
		return b;
	}
	void LinkCorridor(AASBuilder &b) {
		// built once to learn the edge numbers the links cross
		kaAASFileLocal probe;
		b.Build(probe);
		const int ab = b.SharedEdge(kaVec3(100, -50, 0), kaVec3(100, 50, 0));
		const int bc = b.SharedEdge(kaVec3(400, -50, 0), kaVec3(400, 50, 0));
		b.AddReach(A, B, TRAVEL_WALK, kaVec3(100, 0, 0), kaVec3(100, 0, 0), 10, ab);
		b.AddReach(B, C, TRAVEL_WALK, kaVec3(400, 0, 0), kaVec3(400, 0, 0), 10, bc);
		b.AddReach(B, A, TRAVEL_WALK, kaVec3(100, 0, 0), kaVec3(100, 0, 0), 10, ab);
		b.AddReach(C, B, TRAVEL_WALK, kaVec3(400, 0, 0), kaVec3(400, 0, 0), 10, bc);
	}

	AASBuilder LedgeRoom() {
		AASBuilder b;
		U = b.AddArea(Box(0, -50, 64, 100, 50, 164));
		L = b.AddArea(Box(100, -50, 0, 300, 50, 164));
		b.AddReach(U, L, TRAVEL_WALK_OFF_LEDGE, kaVec3(100, 0, 64), kaVec3(116, 0, 0), 100);
		return b;
	}

	AASBuilder Step(float height, int upperFlags = AREA_FLOOR | AREA_REACHABLE_WALK) {
		AASBuilder b;
		A = b.AddArea(Box(0, -50, 0, 100, 50, 100));
		B = b.AddArea(Box(100, -50, height, 200, 50, 100), upperFlags);
		b.AddReach(A, B, TRAVEL_WALK, kaVec3(100, 0, 0), kaVec3(100, 0, height), 10);
		return b;
	}

	// Writes the built file as "maps/<name>.aas48" and returns its text.
	std::string WriteFile(AASBuilder &b, const std::string &name = "maps/t.aas48", unsigned int crc = 5) {
		kaAASFileLocal file;
		b.Build(file);
		file.Write(name.c_str(), crc);
		return services.files.files[name].bytes;
	}

	// The set loaded from the built file.
	kaAASLocal &Load(AASBuilder &b, unsigned int crc = 5) {
		WriteFile(b, "maps/t.aas48", crc);
		aas.reset(new kaAASLocal);
		EXPECT_TRUE(aas->Init("maps/t.aas48", crc));
		return *aas;
	}

	bool Warned(const std::string &part) const {
		for (const std::string &w : services.common.warnings) {
			if (w.find(part) != std::string::npos) {
				return true;
			}
		}
		return false;
	}

	kaCommon *oldCommon;
	kaFileSystem *oldFiles;
	int A = 0, B = 0, C = 0, U = 0, L = 0;
	std::unique_ptr<kaAASLocal> aas;
};
