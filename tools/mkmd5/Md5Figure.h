// Box figures for skinned-mesh tests and the sample content: a joint
// hierarchy and boxes, each box weighted wholly to one joint, written as an
// md5mesh text. A figure comes from a small source text:
//
//   // comments as in C++
//   figure test                              the name, for the file's command line
//   material "textures/test/figure"           the mesh's material
//   joint origin ( 0 0 0 )                    a root joint and its bind position
//   joint hips parent origin ( 0 0 32 )
//   joint chest parent hips ( 0 0 48 ) rotate ( 0 0 1 ) 90
//   box hips ( -8 -8 24 ) ( 8 8 40 )          a box of the joint, minimum and maximum
//
// Positions and boxes are given in model space (the bind pose). "rotate"
// gives a joint's orientation as a turn in degrees about an axis. Every
// statement is one keyword with its values, joints before what names them;
// animations, a keyword with its frames of joint poses, join the same grammar.
#pragma once

#include <string>
#include <vector>

class kaSourceReader;

struct md5FigureJoint_t {
	std::string name;
	int parent = -1;            // an earlier joint, -1 for a root
	float origin[3] = {0, 0, 0};
	float quat[4] = {0, 0, 0, 1};  // x, y, z, w with w >= 0
};

struct md5FigureBox_t {
	int joint = 0;
	float mins[3] = {0, 0, 0};
	float maxs[3] = {0, 0, 0};
};

class kaMd5Figure {
public:
	std::string name = "figure";
	std::string material = "_default";
	std::vector<md5FigureJoint_t> joints;
	std::vector<md5FigureBox_t> boxes;

	// Reads a source text; bad text is a drop error naming the file and line.
	void Parse(const std::string &text, const char *sourceName);
	// The md5mesh text: one mesh of every box, 24 vertices and 12 triangles a
	// box, one weight of 1.0 a vertex.
	std::string MeshText() const;

	// Index of the joint of that name, -1 when none.
	int FindJoint(const std::string &jointName) const;
	// The quaternion of a turn of degrees about an axis (normalised here).
	static void AxisAngleQuat(const float axis[3], float degrees, float quat[4]);

private:
	void ParseJoint(kaSourceReader &src);
	void ParseBox(kaSourceReader &src);
};

// The figure of the sample content: joints origin, hips, chest, head and
// flash, boxes for hips, chest and head.
kaMd5Figure Md5BoxFigure(const std::string &material = "textures/test/figure");
