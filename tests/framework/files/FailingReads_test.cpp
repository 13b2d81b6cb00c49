// The engine's file system reading whole files while each block of the engine
// heap fails in turn: the heap's fatal error unwinds through the read, which
// leaves no file behind (the sanitizer build checks the leaks), and the next
// read finds the file whole.
#include "framework/files/FileSystemFixture.h"
#include "support/FailingAlloc.h"

namespace {

TEST_F(FileSystemFixture, AWholeFileReadEndsCleanlyWhenTheHeapFails) {
	const std::string text = FixtureText(5000);
	tree.Write("base/loose.txt", text);
	Pack("base/pak000.pk4", {{"stored.txt", text}}, kaPk4Writer::STORED);
	Pack("base/pak001.pk4", {{"deflated.txt", text}}, kaPk4Writer::DEFLATED);
	fileSystem->Init();
	for (const char *path : {"loose.txt", "stored.txt", "deflated.txt"}) {
		int fatalEnds = 0;
		const int points = failAlloc::EachFailure(
			[&] {
				void *buffer = nullptr;
				try {
					const int length = fileSystem->ReadFile(path, &buffer);
					ASSERT_EQ(length, int(text.size()));
					EXPECT_EQ(std::string(static_cast<char *>(buffer), text.size()), text);
					fileSystem->FreeFile(buffer);
				} catch (const TestFatalError &) {
					EXPECT_EQ(buffer, nullptr);
					fatalEnds++;
				}
			},
			[](bool) {}, failAlloc::ENGINE_HEAP);
		EXPECT_GT(points, 0) << path;
		EXPECT_EQ(fatalEnds, points) << path;
	}
}

}  // namespace
