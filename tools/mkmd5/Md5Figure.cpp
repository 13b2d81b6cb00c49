#include "tools/mkmd5/Md5Figure.h"

#include <cmath>
#include <cstdio>

#include "kalib/bv/Bounds.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Quat.h"
#include "tools/toolservices/SourceReader.h"

namespace {

std::string Num(float f) {
	char text[32];
	snprintf(text, sizeof(text), "%.9g", double(f));
	return text;
}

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
const float faceSt[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// A joint's rotation and translation, the engine's way: a row vector times
// the axis turns it, a child's model-space axis is its own times its parent's.
struct jointPose_t {
	kaMat3 axis;
	kaVec3 origin;
};

kaMat3 QuatAxis(const float q[4]) {
	return kaQuat(q[0], q[1], q[2], q[3]).ToMat3();
}

// The file keeps x, y and z of a quaternion whose w is not negative.
kaQuat FileQuat(const kaMat3 &axis) {
	kaQuat q = axis.ToQuat();
	if (q.w < 0.0f) {
		q = -q;
	}
	return q;
}

// Model space from poses relative to their parents, which come first.
std::vector<jointPose_t> ToModelSpace(const std::vector<md5FigureJoint_t> &joints, std::vector<jointPose_t> local) {
	for (size_t i = 0; i < joints.size(); i++) {
		if (joints[i].parent >= 0) {
			const jointPose_t &parent = local[size_t(joints[i].parent)];
			local[i].origin = parent.origin + local[i].origin * parent.axis;
			local[i].axis = local[i].axis * parent.axis;
		}
	}
	return local;
}

// The six animatable components of a pose: translation x, y, z, rotation x, y, z.
void Components(const jointPose_t &pose, float out[6]) {
	const kaQuat q = FileQuat(pose.axis);
	for (int i = 0; i < 3; i++) {
		out[i] = pose.origin[i];
		out[3 + i] = q[i];
	}
}

}  // namespace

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
	const double half = degrees * M_PI / 360.0;
	const double s = length > 0.0 ? std::sin(half) / length : 0.0;
	double q[4] = {axis[0] * s, axis[1] * s, axis[2] * s, length > 0.0 ? std::cos(half) : 1.0};
	// The file keeps x, y and z; w is taken as the non-negative root.
	if (q[3] < 0.0) {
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
		joint.parent = FindJoint(parent.c_str());
		if (joint.parent < 0) {
			src.Error("parent '%s' is not a joint given before", parent.c_str());
		}
	}
	const kaVec3 origin = src.ExpectVector("the joint's position");
	for (int i = 0; i < 3; i++) {
		joint.origin[i] = origin[i];
	}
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
		if (mins[i] > maxs[i]) {
			src.Error("a box's minimum lies above its maximum");
		}
		box.mins[i] = mins[i];
		box.maxs[i] = maxs[i];
	}
	boxes.push_back(box);
}

void kaMd5Figure::ParseAnim(kaSourceReader &src) {
	md5FigureAnim_t anim;
	anim.name = src.ExpectName("the anim's name").c_str();
	for (const md5FigureAnim_t &other : anims) {
		if (other.name == anim.name) {
			src.Error("anim '%s' is given twice", anim.name.c_str());
		}
	}
	src.Expect("frames");
	anim.numFrames = src.ExpectInt(1, 10000, "the frame count");
	src.Expect("rate");
	anim.frameRate = src.ExpectInt(1, 1000, "the frames a second");
	anims.push_back(anim);
}

void kaMd5Figure::ParseMotion(kaSourceReader &src, bool turn) {
	if (anims.empty()) {
		src.Error("a motion needs an anim before it");
	}
	md5FigureMotion_t motion;
	motion.turn = turn;
	const kaStr jointName = src.ExpectName("the moving joint");
	motion.joint = FindJoint(jointName.c_str());
	if (motion.joint < 0) {
		src.Error("motion of unknown joint '%s'", jointName.c_str());
	}
	if (turn) {
		const kaVec3 axis = src.ExpectVector("the turn's axis");
		if (axis == kaVec3(0.0f, 0.0f, 0.0f)) {
			src.Error("a turn needs an axis");
		}
		for (int i = 0; i < 3; i++) {
			motion.axis[i] = axis[i];
		}
		motion.fromDegrees = src.ExpectFloat(-3600.0f, 3600.0f, "the first frame's degrees");
		motion.toDegrees = src.ExpectFloat(-3600.0f, 3600.0f, "the last frame's degrees");
	} else {
		const kaVec3 from = src.ExpectVector("the first frame's offset");
		const kaVec3 to = src.ExpectVector("the last frame's offset");
		for (int i = 0; i < 3; i++) {
			motion.from[i] = from[i];
			motion.to[i] = to[i];
		}
	}
	anims.back().motions.push_back(motion);
}

void kaMd5Figure::Parse(const std::string &text, const char *sourceName) {
	joints.clear();
	boxes.clear();
	anims.clear();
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
		} else if (keyword == "anim") {
			ParseAnim(src);
		} else if (keyword == "move" || keyword == "turn") {
			ParseMotion(src, keyword == "turn");
		} else {
			src.Error("unknown keyword '%s'", keyword.c_str());
		}
	}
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
		out += "\t\"" + j.name + "\"\t" + std::to_string(j.parent) + " " + Vec(j.origin, 3) + " " + Vec(j.quat, 3);
		out += j.parent >= 0 ? "\t\t// " + joints[size_t(j.parent)].name + "\n" : "\n";
	}
	out += "}\n\n";

	out += "mesh {\n";
	out += "\tshader \"" + material + "\"\n\n";
	const size_t numVerts = boxes.size() * 24;
	out += "\tnumverts " + std::to_string(numVerts) + "\n";
	for (size_t v = 0; v < numVerts; v++) {
		out += "\tvert " + std::to_string(v) + " " + Vec(faceSt[v % 4], 2) + " " + std::to_string(v) + " 1\n";
	}
	out += "\n\tnumtris " + std::to_string(boxes.size() * 12) + "\n";
	size_t tri = 0;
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

std::string kaMd5Figure::AnimText(const md5FigureAnim_t &anim) const {
	// the bind pose, each joint relative to its parent
	std::vector<jointPose_t> bindModel(joints.size()), base(joints.size());
	for (size_t i = 0; i < joints.size(); i++) {
		bindModel[i].axis = QuatAxis(joints[i].quat);
		bindModel[i].origin.Set(joints[i].origin[0], joints[i].origin[1], joints[i].origin[2]);
		base[i] = bindModel[i];
		if (joints[i].parent >= 0) {
			const jointPose_t &parent = bindModel[size_t(joints[i].parent)];
			const kaMat3 parentT = parent.axis.Transpose();
			base[i].origin = (bindModel[i].origin - parent.origin) * parentT;
			base[i].axis = bindModel[i].axis * parentT;
		}
	}

	std::vector<std::vector<jointPose_t>> frames(size_t(anim.numFrames), base);
	for (int f = 0; f < anim.numFrames; f++) {
		const float s = anim.numFrames > 1 ? float(f) / float(anim.numFrames - 1) : 0.0f;
		for (const md5FigureMotion_t &m : anim.motions) {
			jointPose_t &pose = frames[size_t(f)][size_t(m.joint)];
			if (m.turn) {
				float q[4];
				AxisAngleQuat(m.axis, m.fromDegrees + s * (m.toDegrees - m.fromDegrees), q);
				pose.axis = pose.axis * QuatAxis(q);
			} else {
				for (int i = 0; i < 3; i++) {
					pose.origin[i] += m.from[i] + s * (m.to[i] - m.from[i]);
				}
			}
		}
	}

	// a component is animated when some frame differs from the base
	std::vector<int> bits(joints.size(), 0);
	for (size_t j = 0; j < joints.size(); j++) {
		float b[6];
		Components(base[j], b);
		for (const std::vector<jointPose_t> &frame : frames) {
			float c[6];
			Components(frame[j], c);
			for (int k = 0; k < 6; k++) {
				if (c[k] != b[k]) {
					bits[j] |= 1 << k;
				}
			}
		}
	}
	int numComponents = 0;
	std::vector<int> first(joints.size(), 0);
	for (size_t j = 0; j < joints.size(); j++) {
		first[j] = numComponents;
		for (int k = 0; k < 6; k++) {
			numComponents += (bits[j] >> k) & 1;
		}
	}

	std::string out;
	out += "MD5Version 10\n";
	out += "commandline \"mkmd5 " + name + " " + anim.name + "\"\n\n";
	out += "numFrames " + std::to_string(anim.numFrames) + "\n";
	out += "numJoints " + std::to_string(joints.size()) + "\n";
	out += "frameRate " + std::to_string(anim.frameRate) + "\n";
	out += "numAnimatedComponents " + std::to_string(numComponents) + "\n\n";

	out += "hierarchy {\n";
	for (size_t j = 0; j < joints.size(); j++) {
		const md5FigureJoint_t &joint = joints[j];
		out += "\t\"" + joint.name + "\"\t" + std::to_string(joint.parent) + " " + std::to_string(bits[j]) + " " +
			std::to_string(bits[j] ? first[j] : 0);
		out += joint.parent >= 0 ? "\t// " + joints[size_t(joint.parent)].name + "\n" : "\n";
	}
	out += "}\n\n";

	out += "bounds {\n";
	for (const std::vector<jointPose_t> &frame : frames) {
		const std::vector<jointPose_t> model = ToModelSpace(joints, frame);
		kaBounds bounds;
		bounds.Clear();
		for (const md5FigureBox_t &box : boxes) {
			const jointPose_t &bind = bindModel[size_t(box.joint)];
			const jointPose_t &posed = model[size_t(box.joint)];
			for (int corner = 0; corner < 8; corner++) {
				const kaVec3 p((corner & 1) ? box.maxs[0] : box.mins[0], (corner & 2) ? box.maxs[1] : box.mins[1],
					(corner & 4) ? box.maxs[2] : box.mins[2]);
				const kaVec3 offset = (p - bind.origin) * bind.axis.Transpose();
				bounds.AddPoint(posed.origin + offset * posed.axis);
			}
		}
		if (boxes.empty()) {
			for (const jointPose_t &pose : model) {
				bounds.AddPoint(pose.origin);
			}
		}
		out += "\t" + Vec(bounds[0].ToFloatPtr(), 3) + " " + Vec(bounds[1].ToFloatPtr(), 3) + "\n";
	}
	out += "}\n\n";

	out += "baseframe {\n";
	for (const jointPose_t &pose : base) {
		float c[6];
		Components(pose, c);
		out += "\t" + Vec(c, 3) + " " + Vec(c + 3, 3) + "\n";
	}
	out += "}\n";

	for (int f = 0; f < anim.numFrames; f++) {
		out += "\nframe " + std::to_string(f) + " {\n";
		for (size_t j = 0; j < joints.size(); j++) {
			if (!bits[j]) {
				continue;
			}
			float c[6];
			Components(frames[size_t(f)][j], c);
			out += "\t";
			for (int k = 0; k < 6; k++) {
				if (bits[j] & (1 << k)) {
					out += " " + Num(c[k]);
				}
			}
			out += "\n";
		}
		out += "}\n";
	}
	return out;
}
