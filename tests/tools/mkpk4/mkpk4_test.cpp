#include "tools/mkpk4/Pk4Writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/TempDir.h"

namespace {

// The output of a command line, and its exit status.
std::string Shell(const std::string &command, int *status) {
	std::string out;
	FILE *p = popen((command + " 2>&1").c_str(), "r");
	char piece[4096];
	size_t n;
	while (p && (n = fread(piece, 1, sizeof(piece), p)) > 0) {
		out.append(piece, n);
	}
	*status = p ? pclose(p) : -1;
	return out;
}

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
	EXPECT_EQ(Shell("unzip -p " + (dir / "a.pk4") + " maps/text.txt", &status), text);
	EXPECT_EQ(Shell("unzip -p " + (dir / "a.pk4") + " binary.bin", &status), binary);
	EXPECT_NE(Shell("unzip -v " + (dir / "a.pk4"), &status).find("Stored"), std::string::npos);
}

// The program packs a folder by relative paths in sorted order.
TEST(Pk4Writer, ThePackingProgram) {
	TempDir dir;
	mkdir((dir / "in").c_str(), 0700);
	mkdir((dir / "in/maps").c_str(), 0700);
	dir.Write("in/maps/b.map", "map b");
	dir.Write("in/a.cfg", std::string(5000, 'a'));
	int status;
	const std::string out = Shell(std::string(MKPK4) + " " + (dir / "out/pak000.pk4") + " " + (dir / "in"), &status);
	ASSERT_EQ(status, 0) << out;
	const std::string list = Shell("unzip -Z1 " + (dir / "out/pak000.pk4"), &status);
	EXPECT_EQ(list, "a.cfg\nmaps/b.map\n");
	EXPECT_EQ(Shell("unzip -t -q " + (dir / "out/pak000.pk4"), &status).find("No errors"), 0u);
	EXPECT_NE(Shell(std::string(MKPK4) + " " + (dir / "x.pk4") + " " + (dir / "missing"), &status).find("cannot list"),
		std::string::npos);
	EXPECT_NE(status, 0);
}

}  // namespace
