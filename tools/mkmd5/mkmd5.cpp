// mkmd5 <figure source> <out.md5mesh>
// Writes the box figure of a source text (see Md5Figure.h) as an md5mesh.
// A source that cannot be read names its file and line and writes nothing.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/mkmd5/Md5Figure.h"

int main(int argc, char **argv) {
	if (argc != 3) {
		fprintf(stderr, "usage: mkmd5 <figure source> <out.md5mesh>\n");
		return 2;
	}
	std::ifstream in(argv[1], std::ios::binary);
	if (!in) {
		fprintf(stderr, "mkmd5: cannot read %s\n", argv[1]);
		return 1;
	}
	const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	kaMd5Figure figure;
	if (!figure.Parse(text, argv[1])) {
		fprintf(stderr, "mkmd5: %s\n", figure.error.c_str());
		return 1;
	}
	const std::string mesh = figure.MeshText();
	// Written beside the target and renamed, so a failure leaves an old file whole.
	const std::string temp = std::string(argv[2]) + ".tmp";
	{
		std::ofstream out(temp, std::ios::binary | std::ios::trunc);
		out << mesh;
		if (!out.good()) {
			fprintf(stderr, "mkmd5: cannot write %s\n", argv[2]);
			std::remove(temp.c_str());
			return 1;
		}
	}
	if (std::rename(temp.c_str(), argv[2]) != 0) {
		fprintf(stderr, "mkmd5: cannot write %s\n", argv[2]);
		std::remove(temp.c_str());
		return 1;
	}
	printf("mkmd5: %s: %zu joints, %zu boxes\n", argv[2], figure.joints.size(), figure.boxes.size());
	return 0;
}
