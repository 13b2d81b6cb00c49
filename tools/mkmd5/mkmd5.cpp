// mkmd5 <figure source> <out.md5mesh>
// Writes the box figure of a source text (see Md5Figure.h) as an md5mesh and
// each of its anims beside it: out_<anim>.md5anim.
#include "tools/mkmd5/Md5Figure.h"
#include "tools/toolservices/ToolServices.h"

int main(int argc, char **argv) {
	return RunSourceTool("mkmd5", "<figure source> <out.md5mesh>", argc, argv,
		[](const std::string &text, const char *source, const std::string &output) {
			kaMd5Figure figure;
			figure.Parse(text, source);
			WriteWholeFile(output, figure.MeshText());
			const size_t dot = output.rfind('.');
			const std::string stem = dot == std::string::npos || output.find('/', dot) != std::string::npos
				? output
				: output.substr(0, dot);
			for (const md5FigureAnim_t &anim : figure.anims) {
				WriteWholeFile(stem + "_" + anim.name + ".md5anim", figure.AnimText(anim));
			}
			return std::to_string(figure.joints.size()) + " joints, " + std::to_string(figure.boxes.size()) +
				" boxes and " + std::to_string(figure.anims.size()) + " anims";
		});
}
