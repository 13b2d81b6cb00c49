/*
 * Reads a figure of joints and boxes from text and writes it out as an md5mesh. Parse hands each
 * joint and box statement to its own method, which resolves joint names to indices at once through
 * FindJoint; MeshText later follows those indices without checking them. Joint positions and turns
 * are all in model space, and a parent is recorded but never combined with its child. MeshText
 * numbers vertices, triangles and weights by the same walk over boxes, faces and corners, so these
 * orders must change together.
 */
#include "tools/mkmd5/Md5Figure.h"

#include <cmath>
#include <cstdio>

#include "tools/toolservices/SourceReader.h"

namespace {

// Nine significant digits are enough to read back the same float; 0.1f becomes 0.100000001.
std::string Num(float f) {
	char text[32];
	snprintf(text, sizeof(text), "%.9g", double(f));
	return text;
}

// Gives the blank-separated form "( 0 0 32 )", with a blank inside each bracket.
std::string Vec(const float *v, int n) {
	std::string out = "(";
	for (int i = 0; i < n; i++) {
		out += " " + Num(v[i]);
	}
	return out + " )";
}

// The rotation of a quaternion with its rows as the joint's axes, the form
// the engine builds its joint matrices from.
void QuatRows(const float q[4], float m[3][3]) {
	// Expects a unit quaternion. A turn of 90 degrees about z, (0 0 0.7071 0.7071), gives the rows
	// (0 -1 0), (1 0 0) and (0 0 1).
	const float x2 = q[0] + q[0], y2 = q[1] + q[1], z2 = q[2] + q[2];
	const float xx = q[0] * x2, xy = q[0] * y2, xz = q[0] * z2;
	const float yy = q[1] * y2, yz = q[1] * z2, zz = q[2] * z2;
	const float wx = q[3] * x2, wy = q[3] * y2, wz = q[3] * z2;
	const float rows[3][3] = {{1.0f - (yy + zz), xy - wz, xz + wy}, {xy + wz, 1.0f - (xx + zz), yz - wx},
		{xz - wy, yz + wx, 1.0f - (xx + yy)}};
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			m[r][c] = rows[r][c];
		}
	}
}

// The corners of a box's six faces, in the winding of the engine's visible side.
const int boxFaces[6][4][3] = {
	{{0, 1, 1}, {1, 1, 1}, {1, 0, 1}, {0, 0, 1}},
	{{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
	{{1, 0, 1}, {1, 1, 1}, {1, 1, 0}, {1, 0, 0}},
	{{0, 0, 1}, {0, 0, 0}, {0, 1, 0}, {0, 1, 1}},
	{{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0}},
	{{0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}},
};
// Texture coordinates of a face's four corners, in the corner order of boxFaces, so each face
// shows the whole texture once.
const float faceSt[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

}  // namespace

// The first match is the only one, because ParseJoint refuses a name already in the list.
int kaMd5Figure::FindJoint(const std::string &jointName) const {
	for (size_t i = 0; i < joints.size(); i++) {
		if (joints[i].name == jointName) {
			return int(i);
		}
	}
	return -1;
}

void kaMd5Figure::AxisAngleQuat(const float axis[3], float degrees, float quat[4]) {
	const double length = std::sqrt(double(axis[0]) * axis[0] + double(axis[1]) * axis[1] + double(axis[2]) * axis[2]);
	// Half the turn in radians, hence 360 and not 180.
	const double half = degrees * M_PI / 360.0;
	// Dividing by the length here normalises the axis. A zero axis gives the identity quaternion
	// instead of a division by zero.
	const double s = length > 0.0 ? std::sin(half) / length : 0.0;
	double q[4] = {axis[0] * s, axis[1] * s, axis[2] * s, length > 0.0 ? std::cos(half) : 1.0};
	// The file keeps x, y and z; w is taken as the non-negative root.
	if (q[3] < 0.0) {
		// A quaternion and its negative are the same rotation, so flipping all four parts changes
		// only the sign of w. 270 degrees about z gives w = -0.7071 and is stored as z = -0.7071,
		// w = 0.7071, a turn of -90.
		for (double &c : q) {
			c = -c;
		}
	}
	for (int i = 0; i < 4; i++) {
		quat[i] = float(q[i]);
	}
}

void kaMd5Figure::ParseJoint(kaSourceReader &src) {
	md5FigureJoint_t joint;
	joint.name = src.ExpectName("the joint's name").c_str();
	if (FindJoint(joint.name) >= 0) {
		src.Error("joint '%s' is given twice", joint.name.c_str());
	}
	if (src.Check("parent")) {
		const kaStr parent = src.ExpectName("the parent joint");
		// The joint itself is not in the list yet, so it cannot be its own parent, and a parent's
		// index is always below its child's.
		joint.parent = FindJoint(parent.c_str());
		if (joint.parent < 0) {
			src.Error("parent '%s' is not a joint given before", parent.c_str());
		}
	}
	const kaVec3 origin = src.ExpectVector("the joint's position");
	for (int i = 0; i < 3; i++) {
		joint.origin[i] = origin[i];
	}
	// Without "rotate" the joint keeps the identity quaternion of its default.
	if (src.Check("rotate")) {
		const kaVec3 axis = src.ExpectVector("the turn's axis");
		const float degrees = src.ExpectFloat(-360.0f, 360.0f, "the turn in degrees");
		if (axis == kaVec3(0.0f, 0.0f, 0.0f)) {
			src.Error("a turn needs an axis");
		}
		AxisAngleQuat(axis.ToFloatPtr(), degrees, joint.quat);
	}
	joints.push_back(joint);
}

void kaMd5Figure::ParseBox(kaSourceReader &src) {
	md5FigureBox_t box;
	const kaStr jointName = src.ExpectName("the box's joint");
	box.joint = FindJoint(jointName.c_str());
	if (box.joint < 0) {
		src.Error("box of unknown joint '%s'", jointName.c_str());
	}
	const kaVec3 mins = src.ExpectVector("the box's minimum");
	const kaVec3 maxs = src.ExpectVector("the box's maximum");
	for (int i = 0; i < 3; i++) {
		// Equal values pass, so a box may be flat along an axis.
		if (mins[i] > maxs[i]) {
			src.Error("a box's minimum lies above its maximum");
		}
		box.mins[i] = mins[i];
		box.maxs[i] = maxs[i];
	}
	boxes.push_back(box);
}

void kaMd5Figure::Parse(const std::string &text, const char *sourceName) {
	// Joints and boxes start afresh on each call, while name and material keep their earlier
	// values unless the text sets them.
	joints.clear();
	boxes.clear();
	kaSourceReader src(text, sourceName);
	kaToken keyword;
	while (src.Next(keyword)) {
		if (keyword == "figure") {
			name = src.ExpectName("the figure's name").c_str();
		} else if (keyword == "material") {
			material = src.ExpectString("a material name").c_str();
		} else if (keyword == "joint") {
			ParseJoint(src);
		} else if (keyword == "box") {
			ParseBox(src);
		} else {
			src.Error("unknown keyword '%s'", keyword.c_str());
		}
	}
	// A figure without boxes is accepted and gives a mesh with zero vertices.
	if (joints.empty()) {
		src.Error("a figure needs a joint");
	}
}

std::string kaMd5Figure::MeshText() const {
	std::string out;
	out += "MD5Version 10\n";
	out += "commandline \"mkmd5 " + name + "\"\n\n";
	out += "numJoints " + std::to_string(joints.size()) + "\n";
	out += "numMeshes 1\n\n";
	out += "joints {\n";
	for (const md5FigureJoint_t &j : joints) {
		// Only x, y and z of the quaternion are written, which is enough because AxisAngleQuat
		// made w non-negative.
		out += "\t\"" + j.name + "\"\t" + std::to_string(j.parent) + " " + Vec(j.origin, 3) + " " + Vec(j.quat, 3);
		out += j.parent >= 0 ? "\t\t// " + joints[size_t(j.parent)].name + "\n" : "\n";
	}
	out += "}\n\n";

	out += "mesh {\n";
	out += "\tshader \"" + material + "\"\n\n";
	// Six faces of four corners. Corners are repeated for each face, since the same corner has
	// different texture coordinates on different faces.
	const size_t numVerts = boxes.size() * 24;
	out += "\tnumverts " + std::to_string(numVerts) + "\n";
	for (size_t v = 0; v < numVerts; v++) {
		// Vertex v uses one weight, the one numbered v.
		out += "\tvert " + std::to_string(v) + " " + Vec(faceSt[v % 4], 2) + " " + std::to_string(v) + " 1\n";
	}
	out += "\n\tnumtris " + std::to_string(boxes.size() * 12) + "\n";
	size_t tri = 0;
	// Each face is split along the diagonal from its first to its third corner, both halves in the
	// face's winding: face 1 gives 4 5 6 and 4 6 7.
	for (size_t q = 0; q < boxes.size() * 6; q++) {
		const size_t b = q * 4;
		out += "\ttri " + std::to_string(tri++) + " " + std::to_string(b) + " " + std::to_string(b + 1) + " " +
			std::to_string(b + 2) + "\n";
		out += "\ttri " + std::to_string(tri++) + " " + std::to_string(b) + " " + std::to_string(b + 2) + " " +
			std::to_string(b + 3) + "\n";
	}
	out += "\n\tnumweights " + std::to_string(numVerts) + "\n";
	size_t w = 0;
	for (const md5FigureBox_t &box : boxes) {
		const md5FigureJoint_t &joint = joints[size_t(box.joint)];
		float axes[3][3];
		QuatRows(joint.quat, axes);
		for (const auto &face : boxFaces) {
			for (const auto &corner : face) {
				float p[3], offset[3];
				for (int i = 0; i < 3; i++) {
					// A corner's 0 picks the minimum and 1 the maximum. The first corner of the
					// hips box ( -8 -6 24 ) ( 8 6 40 ) is -8 6 40; less the joint at 0 0 32 it
					// leaves -8 6 8.
					p[i] = (corner[i] ? box.maxs[i] : box.mins[i]) - joint.origin[i];
				}
				// The offset in the joint's frame: the position along each of its axes.
				for (int r = 0; r < 3; r++) {
					offset[r] = axes[r][0] * p[0] + axes[r][1] * p[1] + axes[r][2] * p[2];
				}
				out += "\tweight " + std::to_string(w) + " " + std::to_string(box.joint) + " 1 " + Vec(offset, 3) +
					"\n";
				w++;
			}
		}
	}
	out += "}\n";
	return out;
}

// Builds a source text and runs it through Parse, so it obeys the same rules as a figure from a
// file. The material lands between quotes and must not contain one. The flash joint has no box, so
// it appears among the joints but carries no weight.
kaMd5Figure Md5BoxFigure(const std::string &material) {
	kaMd5Figure figure;
	const std::string source = "figure box\n"
							   "material \"" +
		material +
		"\"\n"
		"joint origin ( 0 0 0 )\n"
		"joint hips parent origin ( 0 0 32 )\n"
		"joint chest parent hips ( 0 0 48 )\n"
		"joint head parent chest ( 0 0 64 )\n"
		"joint flash parent chest ( 16 0 52 )\n"
		"box hips ( -8 -6 24 ) ( 8 6 40 )\n"
		"box chest ( -10 -6 40 ) ( 10 6 60 )\n"
		"box head ( -5 -5 60 ) ( 5 5 70 )\n";
	figure.Parse(source, "box figure");
	return figure;
}
