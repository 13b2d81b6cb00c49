// A render demo's model payload whose counts promise more than it holds: the
// read stops with a drop error at the end of the payload, having taken no
// more memory than the payload filled, and the surface counts only what was
// filled in.
#include <gtest/gtest.h>

#include <string>

#include "framework/files/DemoFile.h"
#include "support/Caught.h"
#include "support/ModelFixture.h"

namespace {

class ModelDemo : public tavro_test::ModelTest {};

TEST_F(ModelDemo, CountsBeyondThePayloadEndTheRead) {
	struct Case {
		int numIndexes, indexesWritten, numVerts, vertsWritten;
		const char *list;  // the list the model ends within
		int filledIndexes, filledVerts;
	};
	const Case cases[] = {
		// more indexes than any pool holds
		{0x7fffffff, 3, 0, 0, "index list", 3, 0},
		{3000, 2500, 0, 0, "index list", 2500, 0},
		{3, 3, 0x40000000, 2, "vertex list", 3, 2},
	};
	for (const Case &c : cases) {
		{
			kaDemoFile demo;
			ASSERT_TRUE(demo.OpenForWriting("demos/bad.demo"));
			demo.WriteHashString("bad");
			demo.WriteInt(1);
			demo.WriteHashString("textures/wall");
			demo.WriteInt(c.numIndexes);
			for (int i = 0; i < c.indexesWritten; i++) demo.WriteInt(0);
			if (c.numVerts) {
				demo.WriteInt(c.numVerts);
				for (int v = 0; v < c.vertsWritten * 14; v++) demo.WriteFloat(1.0f);
				for (int v = 0; v < c.vertsWritten * 4; v++) demo.WriteUnsignedChar(7);
			}
			demo.Close();
		}
		kaRenderModelStatic read;
		kaDemoFile demo;
		ASSERT_TRUE(demo.OpenForReading("demos/bad.demo"));
		EXPECT_EQ(tavro_test::Caught([&] { read.ReadFromDemoFile(&demo); }),
			tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT, std::string("model 'bad' ends within its ") + c.list));
		ASSERT_EQ(read.NumSurfaces(), 1);
		const srfTriangles_s *tri = read.Surface(0)->geometry;
		EXPECT_EQ(tri->numIndexes, c.filledIndexes);
		EXPECT_EQ(tri->numVerts, c.filledVerts);
		EXPECT_LE(triIndexAllocator.GetUsedBlockMemory(), 64 * 1024) << "no room taken for the promised indexes";
	}
}

}  // namespace
