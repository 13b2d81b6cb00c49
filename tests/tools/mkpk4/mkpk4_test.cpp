/*
 * Checks the archive writer and the packing program by handing what they write to the system's
 * unzip, which must therefore be installed. Archives are made in a temporary folder, then listed,
 * tested and unpacked through the shell, and the output is compared with the bytes that went in.
 * Names that must not enter an archive are tried on the writer directly and as real files given to
 * the program. The last test reads the sample game's built archive and compares it with the
 * content folder.
 */
#include "tools/mkpk4/Pk4Writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "tools/ToolRun.h"

namespace {

// The output of a command line, and its exit status.
std::string Shell(const std::string &command, int *status) {
	const ToolRun run = RunCommand(command);
	*status = run.status;
	return run.output;
}

// The bytes step by 7 and wrap at 256, with one more added after every 1000, so a block moved or
// repeated at the wrong place shows. Byte 1 is 7; byte 1000 is 7001 modulo 256, which is 89.
std::string Pattern(size_t n) {
	std::string s(n, '\0');
	for (size_t i = 0; i < n; i++) {
		s[i] = char(i * 7 + i / 1000);
	}
	return s;
}

// An ordinary unzip tests every member and gives back the same bytes.
TEST(Pk4Writer, ArchivesPassUnzip) {
	TempDir dir;
	// Both are longer than 65535 bytes, so their sizes do not fit in 16 bits.
	const std::string text(100000, 'x'), binary = Pattern(70000);
	kaPk4Writer w;
	w.Add("maps/text.txt", text, kaPk4Writer::DEFLATED);
	w.Add("binary.bin", binary, kaPk4Writer::STORED);
	w.Add("empty", "", kaPk4Writer::DEFLATED);
	w.Add("small", "abc");  // smaller stored
	ASSERT_TRUE(w.WriteTo(dir / "a.pk4"));
	int status;
	const std::string report = Shell("unzip -t " + (dir / "a.pk4"), &status);
	EXPECT_EQ(status, 0) << report;
	EXPECT_NE(report.find("No errors detected"), std::string::npos) << report;
	// With -p unzip prints the member's bytes alone, so the output can be compared directly.
	EXPECT_EQ(Shell("unzip -p " + (dir / "a.pk4") + " maps/text.txt", &status), text);
	EXPECT_EQ(Shell("unzip -p " + (dir / "a.pk4") + " binary.bin", &status), binary);
	EXPECT_NE(Shell("unzip -v " + (dir / "a.pk4"), &status).find("Stored"), std::string::npos);
}

// The program packs a folder by relative paths in sorted order.
TEST(Pk4Writer, ThePackingProgram) {
	TempDir dir;
	// mkdir makes one level at a time, so the parent comes first. The folder "out" is left for the
	// program to create.
	mkdir((dir / "in").c_str(), 0700);
	mkdir((dir / "in/maps").c_str(), 0700);
	dir.Write("in/maps/b.map", "map b");
	dir.Write("in/a.cfg", std::string(5000, 'a'));
	int status;
	const std::string out = Shell(std::string(MKPK4) + " " + (dir / "out/pak000.pk4") + " " + (dir / "in"), &status);
	ASSERT_EQ(status, 0) << out;
	const std::string list = Shell("unzip -Z1 " + (dir / "out/pak000.pk4"), &status);
	EXPECT_EQ(list, "a.cfg\nmaps/b.map\n");
	// With -q the summary is the first thing printed, hence position 0.
	EXPECT_EQ(Shell("unzip -t -q " + (dir / "out/pak000.pk4"), &status).find("No errors"), 0u);
	EXPECT_NE(Shell(std::string(MKPK4) + " " + (dir / "x.pk4") + " " + (dir / "missing"), &status).find("cannot list"),
		std::string::npos);
	EXPECT_NE(status, 0);
}

// Names that could leave the folder an archive is unpacked into are never
// written, by the writer or by the program.
TEST(Pk4Writer, RefusesNamesThatEscapeTheArchiveRoot) {
	// Only a whole path part of ".." is refused: "..a/b.." merely has dots in its names and
	// passes. A drive letter is refused even with no slash after it, as in "c:x".
	const struct {
		const char *name;
		bool safe;
	} cases[] = {
		{"maps/testbox.map", true}, {"a", true}, {"..a/b..", true}, {"a.b/.c", true},
		{"", false}, {"/etc/passwd", false}, {"../x", false}, {"a/../../x", false}, {"a/..", false},
		{"./a", false}, {"a//b", false}, {"a/", false}, {"C:/x", false}, {"c:x", false},
		{"a\\b", false}, {"..\\x", false}, {"a\tb", false}, {"a\x7f", false},
	};
	for (const auto &c : cases) {
		kaPk4Writer w;
		EXPECT_EQ(w.Add(c.name, "x"), c.safe) << c.name;
		// A ZIP archive with no members is just its 22-byte end record, so anything longer holds a
		// member.
		EXPECT_EQ(w.Finish().size() > 22, c.safe) << c.name << ": nothing is added for a refused name";
	}
	// The length is given because a plain literal would end at the zero byte and test only "a".
	EXPECT_FALSE(kaPk4Writer::IsSafeName(std::string("a\0b", 3)));
	// One more than the largest length ZIP's 16-bit name field can hold.
	EXPECT_FALSE(kaPk4Writer::IsSafeName(std::string(65536, 'a')));
	kaPk4Writer w;
	EXPECT_TRUE(w.Add("same", "1"));
	EXPECT_FALSE(w.Add("same", "2")) << "a name is stored once";

	TempDir dir;
	// Both names are legal on a POSIX file system, so the program can really meet them in a
	// folder.
	for (const char *bad : {"back\\slash", "drive:letter"}) {
		// Clears the previous round's bad file, which would otherwise be refused in this round
		// too. The good file beside it shows that one bad name stops the whole archive.
		TempDir::RemoveTree(dir / "in");
		mkdir((dir / "in").c_str(), 0700);
		dir.Write("in/good.txt", "good");
		dir.Write(std::string("in/") + bad, "bad");
		const ToolRun run = RunCommand(std::string(MKPK4) + " " + (dir / "out.pk4") + " " + (dir / "in"));
		EXPECT_EQ(run.status, 1) << bad;
		EXPECT_NE(run.output.find(std::string("mkpk4: ") + bad + ": refused"), std::string::npos) << run.output;
		EXPECT_FALSE(TempDir::Exists(dir / "out.pk4")) << bad << ": no archive is written";
	}
}

// The sample game as built: an ordinary unzip finds every file of the game
// folder in the archive, intact.
TEST(Pk4Writer, TheSampleGamePassesUnzip) {
	const ToolRun test = RunCommand("unzip -t " + std::string(TAVRO_SAMPLE_GAME));
	EXPECT_EQ(test.status, 0) << test.output;
	EXPECT_NE(test.output.find("No errors detected"), std::string::npos) << test.output;
	std::vector<std::string> members, files;
	std::istringstream list(RunCommand("unzip -Z1 " + std::string(TAVRO_SAMPLE_GAME)).output);
	for (std::string line; std::getline(list, line);) members.push_back(line);
	const std::filesystem::path game = std::string(TAVRO_CONTENT) + "/base";
	for (const auto &entry : std::filesystem::recursive_directory_iterator(game)) {
		// Generic form uses forward slashes, as the archive's member names do.
		if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), game).generic_string());
	}
	// A directory walk has no set order, so both lists are sorted before they are compared.
	std::sort(members.begin(), members.end());
	std::sort(files.begin(), files.end());
	EXPECT_EQ(members, files);
	// Two empty lists would also be equal; this makes sure there was something to compare.
	EXPECT_GE(files.size(), 20u);
	for (const char *name : {"materials/engine.mtr", "maps/testbox.proc", "fonts/english/fontImage_48.dat"}) {
		EXPECT_EQ(RunCommand("unzip -p " + std::string(TAVRO_SAMPLE_GAME) + " " + name).output,
			TempDir::Read(std::string(TAVRO_CONTENT) + "/base/" + name)) << name;
	}
}

}  // namespace
