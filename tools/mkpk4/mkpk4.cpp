// mkpk4 [--store] <archive.pk4> <folder>
// Packs every file below the folder, by its path relative to the folder and in
// sorted order, each deflated when that makes it smaller (stored with --store).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/mkpk4/Pk4Writer.h"

namespace fs = std::filesystem;

// Lists the files, adds them all to the writer and only then writes, so a file that cannot be read
// or is refused leaves an existing archive untouched. Returns 2 for wrong arguments and 1 for any
// failure it reports.
int main(int argc, char **argv) {
	bool store = false;
	int arg = 1;
	if (arg < argc && strcmp(argv[arg], "--store") == 0) {
		store = true;
		arg++;
	}
	if (argc - arg != 2) {
		fprintf(stderr, "usage: mkpk4 [--store] <archive.pk4> <folder>\n");
		return 2;
	}
	const fs::path archive = argv[arg], folder = argv[arg + 1];
	std::error_code error;
	std::vector<std::string> names;
	// An error ends the loop, and the check below then drops the partial list.
	for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
		if (it->is_regular_file()) {
			// generic_string separates with '/' on every platform; the writer refuses names with a
			// backslash.
			names.push_back(fs::relative(it->path(), folder).generic_string());
		}
	}
	if (error) {
		fprintf(stderr, "mkpk4: cannot list %s: %s\n", folder.c_str(), error.message().c_str());
		return 1;
	}
	// Directory order is unspecified; sorting makes the archive's bytes depend on the files alone.
	std::sort(names.begin(), names.end());
	kaPk4Writer writer;
	for (const std::string &name : names) {
		std::ifstream in(folder / name, std::ios::binary);
		const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		// Catches a file that did not open, which sets the fail bit without end of file. An empty
		// file passes.
		if (!in.good() && !in.eof()) {
			fprintf(stderr, "mkpk4: cannot read %s\n", name.c_str());
			return 1;
		}
		if (!writer.Add(name, bytes, store ? kaPk4Writer::STORED : kaPk4Writer::SMALLEST)) {
			fprintf(stderr, "mkpk4: %s: refused: a member name must be a relative path of plain components "
				"without '\\' or ':'\n", name.c_str());
			return 1;
		}
	}
	// A bare file name has no parent path and needs no folder.
	if (!archive.parent_path().empty()) {
		fs::create_directories(archive.parent_path(), error);
	}
	if (!writer.WriteTo(archive.string())) {
		fprintf(stderr, "mkpk4: cannot write %s\n", archive.c_str());
		return 1;
	}
	printf("mkpk4: %s: %zu files\n", archive.c_str(), names.size());
	return 0;
}
