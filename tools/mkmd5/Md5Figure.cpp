#include "tools/mkmd5/Md5Figure.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Tokens of the source text: words, quoted strings, "(" and ")", each with its line.
struct token_t {
	std::string text;
	int line;
	bool quoted;
};

bool Tokenize(const std::string &text, std::vector<token_t> &tokens, std::string &error, const std::string &source) {
	int line = 1;
	size_t i = 0;
	while (i < text.size()) {
		const char c = text[i];
		if (c == '\n') {
			line++;
			i++;
		} else if (isspace(static_cast<unsigned char>(c))) {
			i++;
		} else if (c == '#') {
			while (i < text.size() && text[i] != '\n') {
				i++;
			}
		} else if (c == '(' || c == ')') {
			tokens.push_back({std::string(1, c), line, false});
			i++;
		} else if (c == '"') {
			const size_t end = text.find_first_of("\"\n", i + 1);
			if (end == std::string::npos || text[end] != '"') {
				error = source + ", line " + std::to_string(line) + ": unterminated string";
				return false;
			}
			tokens.push_back({text.substr(i + 1, end - i - 1), line, true});
			i = end + 1;
		} else {
			size_t end = i;
			while (end < text.size() && !isspace(static_cast<unsigned char>(text[end])) && text[end] != '(' &&
				text[end] != ')' && text[end] != '"' && text[end] != '#') {
				end++;
			}
			tokens.push_back({text.substr(i, end - i), line, false});
			i = end;
		}
	}
	return true;
}

class Reader {
public:
	Reader(const std::vector<token_t> &tokens, const std::string &source) : tokens(tokens), source(source) {}

	bool AtEnd() const { return at >= tokens.size(); }
	bool Fail(const std::string &what) {
		const int line = at < tokens.size() ? tokens[at].line : (tokens.empty() ? 1 : tokens.back().line);
		if (error.empty()) {
			error = source + ", line " + std::to_string(line) + ": " + what;
		}
		return false;
	}
	bool Word(std::string &out, const char *what) {
		if (AtEnd() || (!tokens[at].quoted && (tokens[at].text == "(" || tokens[at].text == ")"))) {
			return Fail(std::string("expected ") + what);
		}
		out = tokens[at++].text;
		return true;
	}
	bool Check(const char *word) {
		if (!AtEnd() && !tokens[at].quoted && tokens[at].text == word) {
			at++;
			return true;
		}
		return false;
	}
	bool Expect(const char *word) { return Check(word) || Fail(std::string("expected '") + word + "'"); }
	bool Number(float &out) {
		if (AtEnd()) {
			return Fail("expected a number");
		}
		const std::string &t = tokens[at].text;
		char *end = nullptr;
		const double v = strtod(t.c_str(), &end);
		if (tokens[at].quoted || t.empty() || *end != '\0' || !std::isfinite(v)) {
			return Fail("expected a number, not '" + t + "'");
		}
		out = float(v);
		at++;
		return true;
	}
	bool Vector(float v[3]) {
		return Expect("(") && Number(v[0]) && Number(v[1]) && Number(v[2]) && Expect(")");
	}

	std::string error;

private:
	const std::vector<token_t> &tokens;
	const std::string &source;
	size_t at = 0;
};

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

bool kaMd5Figure::Parse(const std::string &text, const std::string &sourceName) {
	error.clear();
	joints.clear();
	boxes.clear();
	std::vector<token_t> tokens;
	if (!Tokenize(text, tokens, error, sourceName)) {
		return false;
	}
	Reader in(tokens, sourceName);
	bool ok = true;
	while (ok && !in.AtEnd()) {
		std::string keyword;
		ok = in.Word(keyword, "a keyword");
		if (!ok) {
			break;
		}
		if (keyword == "figure") {
			ok = in.Word(name, "the figure's name");
		} else if (keyword == "material") {
			ok = in.Word(material, "a material name");
		} else if (keyword == "joint") {
			md5FigureJoint_t joint;
			ok = in.Word(joint.name, "the joint's name");
			if (ok && FindJoint(joint.name) >= 0) {
				ok = in.Fail("joint '" + joint.name + "' is given twice");
			}
			if (ok && in.Check("parent")) {
				std::string parent;
				ok = in.Word(parent, "the parent joint");
				joint.parent = ok ? FindJoint(parent) : -1;
				if (ok && joint.parent < 0) {
					ok = in.Fail("parent '" + parent + "' is not a joint given before");
				}
			}
			ok = ok && in.Vector(joint.origin);
			if (ok && in.Check("rotate")) {
				float axis[3], degrees;
				ok = in.Vector(axis) && in.Number(degrees);
				if (ok && axis[0] == 0.0f && axis[1] == 0.0f && axis[2] == 0.0f) {
					ok = in.Fail("a turn needs an axis");
				}
				if (ok) {
					AxisAngleQuat(axis, degrees, joint.quat);
				}
			}
			if (ok) {
				joints.push_back(joint);
			}
		} else if (keyword == "box") {
			md5FigureBox_t box;
			std::string jointName;
			ok = in.Word(jointName, "the box's joint");
			box.joint = ok ? FindJoint(jointName) : -1;
			if (ok && box.joint < 0) {
				ok = in.Fail("box of unknown joint '" + jointName + "'");
			}
			ok = ok && in.Vector(box.mins) && in.Vector(box.maxs);
			for (int i = 0; ok && i < 3; i++) {
				if (box.mins[i] > box.maxs[i]) {
					ok = in.Fail("a box's minimum lies above its maximum");
				}
			}
			if (ok) {
				boxes.push_back(box);
			}
		} else {
			ok = in.Fail("unknown keyword '" + keyword + "'");
		}
	}
	if (!ok) {
		error = in.error.empty() ? error : in.error;
		return false;
	}
	if (joints.empty()) {
		error = sourceName + ": a figure needs a joint";
		return false;
	}
	return true;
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
