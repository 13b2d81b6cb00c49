/*
 * Reads articulated figures from declaration text and later places their vectors against the
 * joints of a model. Parse hands each top-level keyword to ParseSettings, ParseBody or
 * ParseConstraint, which fill the figure's members and its two lists of owned objects. A body or
 * constraint copies some of the figure's settings when its block begins, so a settings block
 * counts only for what follows it. Vectors written as joint forms are kept as joint names until
 * Finish is called with a frame, and ToVec3 does not give their place before that.
 */
#include "framework/decl/DeclAF.h"

#include "framework/decl/DeclParse.h"
#include "kalib/geometry/TraceModel.h"

namespace {

// "name, name, ...": the flags of the names.
bool ParseContents(kaLexer &src, int &out) {
	// The list replaces what out held instead of adding to it: a body that took over "solid,
	// corpse" and then writes "clipMask solid" ends with the solid flag alone.
	out = 0;
	kaToken token;
	do {
		if (!src.ReadToken(&token)) {
			src.Warning("missing a contents name");
			return false;
		}
		// "none" (entry 0) names no flag of a body
		int i = 1;
		// The name table ends with a null entry, and the flag table is read with the same index,
		// so the two have to stay in step. Stopping on the null entry means that the name was not
		// found.
		while (cm_contentsNameByIndex[i] && token.Icmp(cm_contentsNameByIndex[i])) {
			i++;
		}
		if (!cm_contentsNameByIndex[i]) {
			src.Warning("unknown contents '%s'", token.c_str());
			return false;
		}
		// Flags are joined by OR, so a name given twice changes nothing and the order of names
		// does not matter.
		out |= cm_contentsFlagByIndex[i];
	} while (src.CheckTokenString(","));
	return true;
}

// A flag is written as a number: 0 is false and any other value, such as 1 or -1, is true. When no
// number can be read, out keeps its value.
bool ParseBool(kaLexer &src, bool &out) {
	float v;
	if (!Decl_ParseFloats(src, &v, 1)) {
		return false;
	}
	out = v != 0.0f;
	return true;
}

// "( a, b, c )".
bool ParseVec3(kaLexer &src, kaVec3 &v) {
	// Takes plain numbers only. Where a joint form may stand as well, kaAFVector::Parse is used
	// instead.
	return src.ExpectTokenString("(") && Decl_ParseFloats(src, v.ToFloatPtr(), 3) && src.ExpectTokenString(")");
}

// The corners of a box-like model: "( v1 ), ( v2 )".
bool ParseCorners(kaLexer &src, kaDeclAF_Body &body) {
	// Each corner may be any form of vector, so a model can stretch between joints. For a bone the
	// two are its ends, as in bone( joint( "chest" ), joint( "head" ), 4 ).
	return body.v1.Parse(src) && src.ExpectTokenString(",") && body.v2.Parse(src);
}

// "( v1, v2 )" after the form's name: the two corners of a box, an
// octahedron or a dodecahedron; "( v1, v2, sides )" of a cylinder or cone;
// "( v1, v2, width )" of a bone.
bool ParseBodyModel(kaLexer &src, kaDeclAF_Body &body) {
	kaToken token;
	if (!src.ReadToken(&token)) {
		src.Warning("missing the body model");
		return false;
	}
	struct form_t {
		const char *name;
		int shape;
	};
	static const form_t forms[] = {{"box", TRMS_BOX}, {"octahedron", TRMS_OCTAHEDRON},
		{"dodecahedron", TRMS_DODECAHEDRON}, {"cylinder", TRMS_CYLINDER}, {"cone", TRMS_CONE}, {"bone", TRMS_BONE}};
	// Stays invalid when the name is not in the table, which is how an unknown model is noticed
	// below.
	int shape = TRMS_INVALID;
	for (const form_t &f : forms) {
		if (!token.Icmp(f.name)) {
			shape = f.shape;
		}
	}
	// "custom" is missing from the table too, so it has to be tested before the check for an
	// invalid shape to get a message of its own.
	if (!token.Icmp("custom")) {
		// a custom model needs a collision model of its own, which a body cannot name
		src.Warning("custom body models are not supported");
		return false;
	}
	if (shape == TRMS_INVALID) {
		src.Warning("unknown body model '%s'", token.c_str());
		return false;
	}
	body.modelType = shape;
	if (!src.ExpectTokenString("(") || !ParseCorners(src, body)) {
		return false;
	}
	if (shape == TRMS_CYLINDER || shape == TRMS_CONE) {
		float sides;
		if (!src.ExpectTokenString(",") || !Decl_ParseFloats(src, &sides, 1)) {
			return false;
		}
		// The range is tested on the number as written, before the fraction is cut off: 9.9 passes
		// and becomes 9 sides, while 10.5 and 2.9 are refused.
		if (sides < 3.0f || sides > 10.0f) {
			src.Warning("a %s has 3 to 10 sides, not %g", token.c_str(), sides);
			return false;
		}
		body.numSides = int(sides);
	} else if (shape == TRMS_BONE) {
		if (!src.ExpectTokenString(",") || !Decl_ParseFloats(src, &body.width, 1)) {
			return false;
		}
	}
	// Each corner has already taken its own parentheses, so this one closes the model's argument
	// list.
	return src.ExpectTokenString(")") != 0;
}

}  // namespace

// ---------------------------------------------------------------- vectors

bool kaAFVector::Parse(kaLexer &src) {
	// Coordinates are final once read. The joint forms store just their type and joint names,
	// which are not checked here because no model is at hand; Finish reports the unknown ones.
	kaToken token;
	if (!src.ReadToken(&token)) {
		src.Warning("missing a vector");
		return false;
	}
	// The opening parenthesis was consumed as the token that selects this form, so only the
	// closing one is still expected.
	if (token == "(") {
		type = VEC_COORDS;
		return Decl_ParseFloats(src, vec.ToFloatPtr(), 3) && src.ExpectTokenString(")");
	}
	kaToken name;
	if (!token.Icmp("joint")) {
		type = VEC_JOINT;
		if (!src.ExpectTokenString("(") || !src.ReadToken(&name) || !src.ExpectTokenString(")")) {
			return false;
		}
		joint1 = name;
		return true;
	}
	// Both forms take two joint names and differ in type alone. The order of the names matters to
	// bonedir, which points from the first joint to the second.
	if (!token.Icmp("bonecenter") || !token.Icmp("bonedir")) {
		type = !token.Icmp("bonecenter") ? VEC_BONECENTER : VEC_BONEDIR;
		kaToken second;
		if (!src.ExpectTokenString("(") || !src.ReadToken(&name) || !src.ExpectTokenString(",") ||
			!src.ReadToken(&second) || !src.ExpectTokenString(")")) {
			return false;
		}
		joint1 = name;
		joint2 = second;
		return true;
	}
	src.Warning("expected a vector, found '%s'", token.c_str());
	return false;
}

// Works on a const vector because vec is mutable. The joint names are kept, so a later call with
// another frame computes the place anew. The result is true even after a warning about an unknown
// joint, so callers cannot use it to detect one.
bool kaAFVector::Finish(const char *declName, getJointTransform_t GetJointTransform, const kaJointMat *frame,
	void *model) const {
	kaMat3 axis;
	kaVec3 start, end;
	switch (type) {
	case VEC_JOINT:
		// The callback writes the joint's origin straight into vec. The axis is only needed to
		// satisfy its signature and is not used.
		if (!GetJointTransform(model, frame, joint1, vec, axis)) {
			common->Warning("invalid joint %s in joint() in '%s'", joint1.c_str(), declName);
			vec.Zero();
		}
		break;
	case VEC_BONECENTER:
	case VEC_BONEDIR: {
		const char *form = type == VEC_BONECENTER ? "bonecenter" : "bonedir";
		// An unknown joint counts as a point at zero and the other joint is still used. With the
		// second joint missing and the first at (0, 0, 8), bonecenter gives (0, 0, 4).
		if (!GetJointTransform(model, frame, joint1, start, axis)) {
			common->Warning("invalid joint %s in %s() in '%s'", joint1.c_str(), form, declName);
			start.Zero();
		}
		if (!GetJointTransform(model, frame, joint2, end, axis)) {
			common->Warning("invalid joint %s in %s() in '%s'", joint2.c_str(), form, declName);
			end.Zero();
		}
		// For joints at (0, 0, 40) and (0, 0, 60), bonecenter gives the midpoint (0, 0, 50), while
		// bonedir takes the difference (0, 0, 20) and scales it to (0, 0, 1).
		if (type == VEC_BONECENTER) {
			vec = (start + end) * 0.5f;
		} else {
			vec = end - start;
			vec.Normalize();
		}
		break;
	}
	default:
		// Plain coordinates do not depend on the frame and stay as parsed.
		break;
	}
	return true;
}

// ---------------------------------------------------------------- the figure

kaDeclAF::~kaDeclAF() {
	// The lists hold pointers to objects made with new in ParseBody and ParseConstraint. The
	// figure owns them, so they have to be deleted along with the lists.
	bodies.DeleteContents(true);
	constraints.DeleteContents(true);
}

size_t kaDeclAF::Size() const {
	// Counts the pointed-to objects as well as the figure, but not memory that their strings
	// allocate for themselves.
	return sizeof(kaDeclAF) + size_t(bodies.Num()) * sizeof(kaDeclAF_Body) +
		size_t(constraints.Num()) * sizeof(kaDeclAF_Constraint);
}

const char *kaDeclAF::DefaultDefinition() const {
	// These values equal those set in FreeData and the initial values in the header. A default
	// changed in one place has to be changed in all three.
	return "{ settings { model \"\" skin \"\" friction 0.01, 0.01, 0.8, 0.5 suspendSpeed 20, 30, 40, 60 "
		   "noMoveTime 1 noMoveTranslation 10 noMoveRotation 10 minMoveTime -1 maxMoveTime -1 totalMass -1 "
		   "contents corpse clipMask solid, corpse selfCollision 1 } }";
}

// Puts every setting back to its default, since ParseSettings writes only the ones that the text
// names. Without this, a text parsed afterwards would inherit leftovers from the previous one.
void kaDeclAF::FreeData() {
	modified = false;
	model.Clear();
	skin.Clear();
	defaultLinearFriction = 0.01f;
	defaultAngularFriction = 0.01f;
	defaultContactFriction = 0.8f;
	defaultConstraintFriction = 0.5f;
	totalMass = -1.0f;
	suspendVelocity.Set(20.0f, 30.0f);
	suspendAcceleration.Set(40.0f, 60.0f);
	noMoveTime = 1.0f;
	noMoveTranslation = 10.0f;
	noMoveRotation = 10.0f;
	minMoveTime = -1.0f;
	maxMoveTime = -1.0f;
	contents = CONTENTS_CORPSE;
	clipMask = CONTENTS_SOLID | CONTENTS_CORPSE;
	selfCollision = true;
	bodies.DeleteContents(true);
	constraints.DeleteContents(true);
}

// Values go directly into the figure's members. A setting that is left out keeps its value, and
// one given twice takes the later value.
bool kaDeclAF::ParseSettings(kaLexer &src) {
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	struct setting_t {
		const char *keyword;
		float *field;
	};
	// The table holds addresses of this figure's members, so unlike the keyword table in Parse it
	// cannot be static.
	const setting_t floats[] = {{"noMoveTime", &noMoveTime}, {"noMoveTranslation", &noMoveTranslation},
		{"noMoveRotation", &noMoveRotation}, {"minMoveTime", &minMoveTime}, {"maxMoveTime", &maxMoveTime},
		{"totalMass", &totalMass}};
	kaToken token;
	for (;;) {
		if (!src.ReadToken(&token)) {
			src.Warning("missing '}' in the settings");
			return false;
		}
		if (token == "}") {
			return true;
		}
		bool ok = true, known = false;
		for (const setting_t &s : floats) {
			if (!token.Icmp(s.keyword)) {
				ok = Decl_ParseFloats(src, s.field, 1);
				known = true;
			}
		}
		// The empty branch keeps a keyword already handled by the table from reaching the
		// unknown-setting warning. The table's result is still checked through ok at the end of
		// the loop.
		if (known) {
		} else if (!token.Icmp("model")) {
			ok = Decl_ParseText(src, token, model);
		} else if (!token.Icmp("skin")) {
			ok = Decl_ParseText(src, token, skin);
		} else if (!token.Icmp("friction")) {
			// linear, angular, contact and, optionally, the constraints' friction
			float f[3];
			ok = Decl_ParseFloats(src, f, 3);
			defaultLinearFriction = f[0];
			defaultAngularFriction = f[1];
			defaultContactFriction = f[2];
			// The comma decides whether a fourth number follows. "friction 0.01, 0.01, 0.8" leaves
			// the constraints' friction as it was, by default 0.5.
			if (ok && src.CheckTokenString(",")) {
				ok = Decl_ParseFloats(src, &defaultConstraintFriction, 1);
			}
		} else if (!token.Icmp("suspendSpeed")) {
			float f[4];
			ok = Decl_ParseFloats(src, f, 4);
			suspendVelocity.Set(f[0], f[1]);
			suspendAcceleration.Set(f[2], f[3]);
		} else if (!token.Icmp("contents")) {
			ok = ParseContents(src, contents);
		} else if (!token.Icmp("clipMask")) {
			ok = ParseContents(src, clipMask);
		} else if (!token.Icmp("selfCollision")) {
			ok = ParseBool(src, selfCollision);
		} else {
			// An unknown keyword ends the parse, because nothing tells how many tokens belong to
			// it and where the next setting starts.
			src.Warning("unknown setting '%s'", token.c_str());
			ok = false;
		}
		if (!ok) {
			return false;
		}
	}
}

bool kaDeclAF::ParseBody(kaLexer &src) {
	kaToken name;
	if (!src.ReadToken(&name) || !src.ExpectTokenString("{")) {
		src.Warning("a body needs a name and a '{'");
		return false;
	}
	kaDeclAF_Body *body = new kaDeclAF_Body;
	// The body joins the list before its block is read, so the list owns it from here on. The
	// early returns below need no delete; FreeData or the destructor releases a half-read body.
	bodies.Append(body);
	body->name = name;
	// Copies of the settings as they stand now, which the block may override. The three frictions
	// are not copied: they stay at -1, which stands for the figure's default.
	body->contents = contents;
	body->clipMask = clipMask;
	body->selfCollision = selfCollision;
	bool hasJoint = false;
	kaToken token;
	for (;;) {
		if (!src.ReadToken(&token)) {
			src.Warning("missing '}' in body '%s'", body->name.c_str());
			return false;
		}
		if (token == "}") {
			break;
		}
		bool ok = true;
		if (!token.Icmp("joint")) {
			ok = Decl_ParseText(src, token, body->jointName);
			hasJoint = true;
		} else if (!token.Icmp("mod")) {
			kaToken mod;
			ok = src.ReadToken(&mod) != 0;
			// The words of the text differ from the enum: "orientation" selects AXIS and
			// "position" selects ORIGIN. If no word could be read, the empty token matches none of
			// them and ends in the warning.
			if (!mod.Icmp("orientation")) {
				body->jointMod = DECLAF_JOINTMOD_AXIS;
			} else if (!mod.Icmp("position")) {
				body->jointMod = DECLAF_JOINTMOD_ORIGIN;
			} else if (!mod.Icmp("both")) {
				body->jointMod = DECLAF_JOINTMOD_BOTH;
			} else {
				src.Warning("unknown joint mod '%s'", mod.c_str());
				ok = false;
			}
		} else if (!token.Icmp("model")) {
			ok = ParseBodyModel(src, *body);
		} else if (!token.Icmp("origin")) {
			ok = body->origin.Parse(src);
		} else if (!token.Icmp("angles")) {
			kaVec3 a;
			ok = ParseVec3(src, a);
			body->angles = kaAngles(a.x, a.y, a.z);
		} else if (!token.Icmp("density")) {
			ok = Decl_ParseFloats(src, &body->density, 1);
			// Zero is refused as well as negative values. A body that gives no density keeps 0.2.
			if (ok && body->density <= 0.0f) {
				src.Warning("body '%s' has a density of %g", body->name.c_str(), body->density);
				ok = false;
			}
		} else if (!token.Icmp("inertiaScale")) {
			// Three rows, each in its own parentheses and separated by commas: ( 1, 0, 0 ), ( 0,
			// 1, 0 ), ( 0, 0, 1 ) is the identity that a body has by default.
			ok = ParseVec3(src, body->inertiaScale[0]) && src.ExpectTokenString(",") &&
				ParseVec3(src, body->inertiaScale[1]) && src.ExpectTokenString(",") &&
				ParseVec3(src, body->inertiaScale[2]);
		} else if (!token.Icmp("friction")) {
			float f[3];
			ok = Decl_ParseFloats(src, f, 3);
			body->linearFriction = f[0];
			body->angularFriction = f[1];
			body->contactFriction = f[2];
		} else if (!token.Icmp("contents")) {
			ok = ParseContents(src, body->contents);
		} else if (!token.Icmp("clipMask")) {
			ok = ParseContents(src, body->clipMask);
		} else if (!token.Icmp("selfCollision")) {
			ok = ParseBool(src, body->selfCollision);
		} else if (!token.Icmp("containedJoints")) {
			ok = Decl_ParseText(src, token, body->containedJoints);
		} else if (!token.Icmp("frictionDirection")) {
			ok = body->frictionDirection.Parse(src);
		} else if (!token.Icmp("contactMotorDirection")) {
			ok = body->contactMotorDirection.Parse(src);
		} else {
			src.Warning("unknown body keyword '%s'", token.c_str());
			ok = false;
		}
		if (!ok) {
			return false;
		}
	}
	// Keywords may come in any order, so what is required can only be checked after the closing
	// brace. modelType starts at 0 in the header, and this test relies on TRMS_INVALID having that
	// value.
	if (body->modelType == TRMS_INVALID) {
		src.Warning("body '%s' has no model", body->name.c_str());
		return false;
	}
	if (!hasJoint) {
		src.Warning("body '%s' has no joint", body->name.c_str());
		return false;
	}
	return true;
}

// The type decides which keywords the block accepts. One that belongs to another type, such as
// "stretch" in a hinge, falls through to the unknown-keyword warning.
bool kaDeclAF::ParseConstraint(kaLexer &src, declAFConstraintType_t type) {
	kaToken name;
	if (!src.ReadToken(&name) || !src.ExpectTokenString("{")) {
		src.Warning("a constraint needs a name and a '{'");
		return false;
	}
	kaDeclAF_Constraint *c = new kaDeclAF_Constraint;
	// As with bodies, the list owns the constraint before it is complete, so a failed parse does
	// not leak it.
	constraints.Append(c);
	c->name = name;
	c->type = type;
	// Unlike a body's frictions, the default is copied here at once, so a settings block further
	// down no longer affects this constraint.
	c->friction = defaultConstraintFriction;
	struct length_t {
		const char *keyword;
		float *field;
	};
	const length_t springFloats[] = {{"stretch", &c->stretch}, {"compress", &c->compress}, {"damping", &c->damping},
		{"restLength", &c->restLength}, {"minLength", &c->minLength}, {"maxLength", &c->maxLength}};
	const bool spring = type == DECLAF_CONSTRAINT_SPRING;
	kaToken token;
	for (;;) {
		if (!src.ReadToken(&token)) {
			src.Warning("missing '}' in constraint '%s'", c->name.c_str());
			return false;
		}
		if (token == "}") {
			return true;
		}
		bool ok = true, known = false;
		if (spring) {
			for (const length_t &l : springFloats) {
				if (!token.Icmp(l.keyword)) {
					ok = Decl_ParseFloats(src, l.field, 1);
					known = true;
				}
			}
		}
		if (known) {
		} else if (!token.Icmp("body1")) {
			// Body names are stored as text and not looked up here, so a constraint may stand
			// before the bodies it joins.
			ok = Decl_ParseText(src, token, c->body1);
		} else if (!token.Icmp("body2")) {
			ok = Decl_ParseText(src, token, c->body2);
		} else if (!token.Icmp("friction") && !spring) {
			ok = Decl_ParseFloats(src, &c->friction, 1);
		} else if ((!token.Icmp("anchor") || (spring && !token.Icmp("anchor1"))) &&
			type != DECLAF_CONSTRAINT_FIXED && type != DECLAF_CONSTRAINT_SLIDER) {
			ok = c->anchor.Parse(src);
		} else if (!token.Icmp("anchor2") && spring) {
			ok = c->anchor2.Parse(src);
		} else if (!token.Icmp("shafts") && type == DECLAF_CONSTRAINT_UNIVERSALJOINT) {
			ok = c->shaft[0].Parse(src) && src.ExpectTokenString(",") && c->shaft[1].Parse(src);
		} else if (!token.Icmp("axis") && (type == DECLAF_CONSTRAINT_HINGE || type == DECLAF_CONSTRAINT_SLIDER)) {
			ok = c->axis.Parse(src);
		} else if (!token.Icmp("limit") && type == DECLAF_CONSTRAINT_HINGE) {
			// the hinge's limit: centre angle, range and shaft angle
			c->limit = kaDeclAF_Constraint::LIMIT_CONE;
			// A hinge also records its limit as LIMIT_CONE, so limit alone does not tell how to
			// read limitAngles: a hinge fills all three, "conelimit" only the first. Check the
			// constraint's type as well.
			ok = Decl_ParseFloats(src, c->limitAngles, 3);
		} else if (!token.Icmp("conelimit") &&
			(type == DECLAF_CONSTRAINT_BALLANDSOCKETJOINT || type == DECLAF_CONSTRAINT_UNIVERSALJOINT)) {
			// axis, cone angle, shaft
			c->limit = kaDeclAF_Constraint::LIMIT_CONE;
			// From "conelimit bonedir( "hips", "chest" ), 60, ( 0, 0, 1 )", limitAxis takes the
			// bone direction, limitAngles[0] becomes 60 and shaft[0] becomes (0, 0, 1).
			ok = c->limitAxis.Parse(src) && src.ExpectTokenString(",") &&
				Decl_ParseFloats(src, c->limitAngles, 1) && src.ExpectTokenString(",") && c->shaft[0].Parse(src);
		} else if (!token.Icmp("pyramidlimit") &&
			(type == DECLAF_CONSTRAINT_BALLANDSOCKETJOINT || type == DECLAF_CONSTRAINT_UNIVERSALJOINT)) {
			// axis, two angles, roll, shaft
			c->limit = kaDeclAF_Constraint::LIMIT_PYRAMID;
			ok = c->limitAxis.Parse(src) && src.ExpectTokenString(",") &&
				Decl_ParseFloats(src, c->limitAngles, 3) && src.ExpectTokenString(",") && c->shaft[0].Parse(src);
		} else {
			src.Warning("unknown keyword '%s' in constraint '%s'", token.c_str(), c->name.c_str());
			ok = false;
		}
		if (!ok) {
			return false;
		}
	}
}

bool kaDeclAF::Parse(const char *text, const int textLength) {
	struct constraintKeyword_t {
		const char *keyword;
		declAFConstraintType_t type;
	};
	// Being static, the table can be used inside the lambda below without being captured.
	static const constraintKeyword_t constraintKeywords[] = {{"fixed", DECLAF_CONSTRAINT_FIXED},
		{"ballAndSocketJoint", DECLAF_CONSTRAINT_BALLANDSOCKETJOINT},
		{"universalJoint", DECLAF_CONSTRAINT_UNIVERSALJOINT}, {"hinge", DECLAF_CONSTRAINT_HINGE},
		{"slider", DECLAF_CONSTRAINT_SLIDER}, {"spring", DECLAF_CONSTRAINT_SPRING}};

	// The lambda receives a top-level keyword, and the method it picks reads on through the
	// closing brace of that block. A false result stands for a failed parse.
	return Decl_ParseBody(*this, text, textLength, [this](kaLexer &src, const kaToken &token) {
		if (!token.Icmp("settings")) {
			return ParseSettings(src);
		}
		if (!token.Icmp("body")) {
			return ParseBody(src);
		}
		for (const constraintKeyword_t &k : constraintKeywords) {
			if (!token.Icmp(k.keyword)) {
				return ParseConstraint(src, k.type);
			}
		}
		src.Warning("unknown keyword '%s' in articulated figure '%s'", token.c_str(), GetName());
		return false;
	});
}

// Runs over the vectors whether or not the text gave them: an unset one has the coordinate form
// and passes through unchanged. A kaAFVector added to a body or constraint has to be added here
// too, or its joint forms stay unresolved. Call it again when the frame changes.
void kaDeclAF::Finish(getJointTransform_t GetJointTransform, const kaJointMat *frame, void *modelObject) const {
	for (int i = 0; i < bodies.Num(); i++) {
		kaDeclAF_Body *body = bodies[i];
		body->v1.Finish(GetName(), GetJointTransform, frame, modelObject);
		body->v2.Finish(GetName(), GetJointTransform, frame, modelObject);
		body->origin.Finish(GetName(), GetJointTransform, frame, modelObject);
		body->frictionDirection.Finish(GetName(), GetJointTransform, frame, modelObject);
		body->contactMotorDirection.Finish(GetName(), GetJointTransform, frame, modelObject);
	}
	for (int i = 0; i < constraints.Num(); i++) {
		kaDeclAF_Constraint *c = constraints[i];
		c->anchor.Finish(GetName(), GetJointTransform, frame, modelObject);
		c->anchor2.Finish(GetName(), GetJointTransform, frame, modelObject);
		c->shaft[0].Finish(GetName(), GetJointTransform, frame, modelObject);
		c->shaft[1].Finish(GetName(), GetJointTransform, frame, modelObject);
		c->axis.Finish(GetName(), GetJointTransform, frame, modelObject);
		c->limitAxis.Finish(GetName(), GetJointTransform, frame, modelObject);
	}
}
