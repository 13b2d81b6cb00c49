// The test doubles behave as the engine services they stand for.
#include "support/TestServices.h"

#include <cstring>

#include "support/Caught.h"

TEST_F(ServicesTest, InstalledAndRestored) {
	EXPECT_EQ(kaLib::common, &services.common);
	EXPECT_EQ(kaLib::sys, &services.sys);
	EXPECT_EQ(kaLib::cvarSystem, &services.cvars);
	EXPECT_EQ(kaLib::fileSystem, &services.files);
	{
		// The inner set takes over the same kaLib pointers, and the end of this block must hand
		// them back to the fixture's set. The checks after the block therefore depend on the inner
		// set being destroyed there.
		ScopedServices inner;
		EXPECT_EQ(kaLib::common, &inner.common);
	}
	EXPECT_EQ(kaLib::common, &services.common);
	EXPECT_EQ(kaLib::sys->GetProcessorId(), CPUID_GENERIC);
}

TEST_F(ServicesTest, CommonRecordsAndThrows) {
	kaLib::common->Printf("a%d", 1);
	kaLib::common->DPrintf("d");
	kaLib::common->Warning("w%s", "1");
	EXPECT_EQ(services.common.printed, "a1");
	EXPECT_EQ(services.common.dprinted, "d");
	EXPECT_EQ(services.common.warnings, std::vector<std::string>{ "w1" });
	EXPECT_EQ(tavro_test::Caught([] { kaLib::common->Error("drop %d", 2); }), ERR_DROP);
	EXPECT_EQ(services.common.lastError, "drop 2");
	EXPECT_EQ(services.common.lastKind, ERR_DROP);
	try {
		kaLib::common->FatalError("fatal %d", 3);
	} catch (const TestFatalError &e) {
		EXPECT_STREQ(e.what(), "fatal 3");
	}
	EXPECT_EQ(services.common.lastKind, ERR_FATAL);
	EXPECT_EQ(services.common.fatalCount, 1);
	services.common.Clear();
	EXPECT_TRUE(services.common.printed.empty() && services.common.warnings.empty());
}

TEST_F(ServicesTest, CVarValues) {
	EXPECT_STREQ(kaLib::cvarSystem->GetCVarString("missing"), "");
	services.cvars.Set("fs_game", "vesk");
	EXPECT_STREQ(kaLib::cvarSystem->GetCVarString("fs_game"), "vesk");
}

TEST_F(ServicesTest, FilesReadViewAndWrite) {
	services.files.AddFile("maps/a.map", "abc", 77);
	// Starts as a non-null junk pointer so that the failed read is seen to store null itself, not
	// merely to leave the output alone.
	void *buffer = reinterpret_cast<void *>(1);
	fileTime_t time = 0;
	EXPECT_EQ(kaLib::fileSystem->ReadFile("nothere", &buffer, &time), -1);
	EXPECT_EQ(buffer, nullptr);
	EXPECT_EQ(time, FILE_NOT_FOUND_TIMESTAMP);
	EXPECT_EQ(kaLib::fileSystem->ReadFile("maps/a.map", nullptr, &time), 3);
	EXPECT_EQ(time, 77);
	ASSERT_EQ(kaLib::fileSystem->ReadFile("maps/a.map", &buffer), 3);
	// The comparison needs a zero byte after the three bytes of data, so the buffer must hold one
	// more byte than the length returned.
	EXPECT_STREQ(static_cast<char *>(buffer), "abc");
	kaLib::fileSystem->FreeFile(buffer);
	EXPECT_THROW(kaLib::fileSystem->ReadFile("", nullptr), TestFatalError);

	int length;
	const void *view = kaLib::fileSystem->GetFileView("maps/a.map", &length, &time);
	ASSERT_NE(view, nullptr);
	EXPECT_EQ(length, 3);
	kaLib::fileSystem->ReleaseFileView(view);
	// The second release of the same view is deliberate: it must leave exactly one warning and not
	// upset the count of views still out, which the sum at the end includes.
	kaLib::fileSystem->ReleaseFileView(view);
	EXPECT_EQ(services.common.warnings.size(), 1u);

	kaFile *f = kaLib::fileSystem->OpenFileRead("maps/a.map");
	ASSERT_NE(f, nullptr);
	char bytes[8] = {};
	// Asking for 8 bytes of a 3-byte file gives a short read of 3, and the next read returns 0 at
	// the end of the file.
	EXPECT_EQ(f->Read(bytes, 8), 3);
	EXPECT_EQ(f->Read(bytes, 8), 0);
	kaLib::fileSystem->CloseFile(f);
	EXPECT_EQ(kaLib::fileSystem->OpenFileRead("nothere"), nullptr);
	EXPECT_EQ(services.files.buffersOut + services.files.viewsOut + services.files.filesOpen, 0);
}

TEST_F(ServicesTest, WriteFloatStringTrimsPlainFloats) {
	kaFile *f = kaLib::fileSystem->OpenFileWrite("out.txt");
	// The doubled backslash hands over a backslash and an n, which WriteFloatString turns into a
	// newline itself. A plain %f loses its trailing zeros, so 2.0 becomes 2 and -0.0 becomes -0,
	// while %.2f keeps 1.00.
	f->WriteFloatString("%f %f %f %f %.2f %d %s\\n", 1.5, 2.0, 0.0, -0.0, 1.0, 7, "x");
	// An unknown escape and an unsupported conversion both throw, and the final comparison shows
	// that neither call left bytes in the file.
	EXPECT_THROW(f->WriteFloatString("\\q"), kaException);
	EXPECT_THROW(f->WriteFloatString("%p", static_cast<void *>(f)), kaException);
	kaLib::fileSystem->CloseFile(f);
	EXPECT_EQ(services.files.files["out.txt"].bytes, "1.5 2 0 -0 1.00 7 x\n");
}
