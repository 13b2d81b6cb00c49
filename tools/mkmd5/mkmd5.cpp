// mkmd5 <figure source> <out.md5mesh>
// Writes the box figure of a source text (see Md5Figure.h) as an md5mesh.
#include "tools/mkmd5/Md5Figure.h"
#include "tools/toolservices/ToolServices.h"

int main(int argc, char **argv) {
	return RunSourceTool("mkmd5", "<figure source> <out.md5mesh>", argc, argv,
		[](const std::string &text, const char *source, const std::string &output) {
			kaMd5Figure figure;
			figure.Parse(text, source);
			WriteWholeFile(output, figure.MeshText());
			return std::to_string(figure.joints.size()) + " joints and " + std::to_string(figure.boxes.size()) +
				" boxes";
		});
}
