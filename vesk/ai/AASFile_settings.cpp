// The settings of an area-awareness type: defaults, the text block of AAS
// and settings files, the entity definition of a type, and the tests of
// bounds and entity classes against the type.
#include <cstring>

#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "kalib/Lexer.h"
#include "kalib/math/Math.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "vesk/ai/AASFile.h"

// Gives the settings of an area-awareness type their defaults, reads them from text or from an
// entity definition, writes them as text and checks entity classes against them. FromFile opens a
// settings file and leaves its block to FromParser, which passes most keys to the small Parse
// methods; WriteToFile produces the same kind of block. Text may leave out keys, which then keep
// their earlier values, while FromDict reports each key it misses. All sources set gravity through
// SetGravity, which keeps the derived fields in step. ValidEntity relies on the file extension and
// first box already being set.
kaAASSettings::kaAASSettings() {
	numBoundingBoxes = 1;
	// 32 units wide and 72 high, with the origin in the middle of the bottom.
	boundingBoxes[0] = kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 72));
	for (int i = 1; i < MAX_BOUNDING_BOXES; i++) {
		boundingBoxes[i].Zero();
	}
	usePatches = false;
	writeBrushMap = false;
	playerFlood = false;
	noOptimize = false;
	allowSwimReachabilities = false;
	allowFlyReachabilities = false;
	fileExtension = "aas48";
	SetGravity(kaVec3(0, 0, -1066));
	maxStepHeight = 14.0f;
	maxBarrierHeight = 32.0f;
	maxWaterJumpHeight = 20.0f;
	maxFallHeight = 64.0f;
	// As a cosine, 0.7 corresponds to a slope of about 45.6 degrees.
	minFloorCos = 0.7f;
	tt_barrierJump = 100;
	tt_startCrouching = 100;
	tt_waterJump = 100;
	tt_startWalkOffLedge = 100;
}

// The one place that sets gravity together with its direction, opposite direction and strength.
// For (0, 0, -1066) the direction is (0, 0, -1), its inverse (0, 0, 1) and the strength 1066.
// Assigning gravity alone would leave the other three stale.
void kaAASSettings::SetGravity(const kaVec3 &g) {
	gravity = g;
	const float lengthSqr = gravity.LengthSqr();
	const float invLength = kaMath::InvSqrt(lengthSqr);
	gravityDir = gravity * invLength;
	// The squared length times the inverse length is the length, so no second root is needed.
	gravityValue = lengthSqr * invLength;
	invGravityDir = -gravityDir;
}

// Like the int and float versions, reads "= value" after the key has been consumed. It returns
// false only for a missing "=", and then leaves the target untouched.
bool kaAASSettings::ParseBool(kaLexer &src, bool &b) {
	if (!src.ExpectTokenString("=")) {
		return false;
	}
	b = src.ParseBool();
	return true;
}

bool kaAASSettings::ParseInt(kaLexer &src, int &i) {
	if (!src.ExpectTokenString("=")) {
		return false;
	}
	i = src.ParseInt();
	return true;
}

bool kaAASSettings::ParseFloat(kaLexer &src, float &f) {
	if (!src.ExpectTokenString("=")) {
		return false;
	}
	f = src.ParseFloat();
	return true;
}

// Unlike the single-value readers, this also returns false when the value itself cannot be read.
bool kaAASSettings::ParseVector(kaLexer &src, kaVec3 &vec) {
	if (!src.ExpectTokenString("=")) {
		return false;
	}
	return src.Parse1DMatrix(3, vec.ToFloatPtr()) != 0;
}

// Reads entries of the form (mins)-(maxs) up to the closing brace. Text that ends before the brace
// is a failure.
bool kaAASSettings::ParseBBoxes(kaLexer &src) {
	// The boxes read replace the default one instead of being added to it. An empty list leaves
	// the count at 0, which FromParser reports.
	numBoundingBoxes = 0;
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	kaToken token;
	while (src.ReadToken(&token)) {
		if (token == "}") {
			return true;
		}
		// The token was read only to look for the closing brace; it belongs to the first vector
		// and has to go back.
		src.UnreadToken(&token);
		kaBounds bounds;
		src.Parse1DMatrix(3, bounds[0].ToFloatPtr());
		if (!src.ExpectTokenString("-")) {
			return false;
		}
		src.Parse1DMatrix(3, bounds[1].ToFloatPtr());
		// the record holds four boxes; further ones are read and left out
		if (numBoundingBoxes < MAX_BOUNDING_BOXES) {
			boundingBoxes[numBoundingBoxes++] = bounds;
		}
	}
	return false;
}

// Takes the keys in any order, and a repeated key overwrites the earlier value. A setting added
// here also needs its line in WriteToFile and its entry in FromDict.
bool kaAASSettings::FromParser(kaLexer &src) {
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	kaToken token;
	while (src.ReadToken(&token) && token != "}") {
		bool ok = true;
		if (token == "bboxes") {
			ok = ParseBBoxes(src);
		} else if (token == "usePatches") {
			ok = ParseBool(src, usePatches);
		} else if (token == "writeBrushMap") {
			ok = ParseBool(src, writeBrushMap);
		} else if (token == "playerFlood") {
			ok = ParseBool(src, playerFlood);
		} else if (token == "allowSwimReachabilities") {
			ok = ParseBool(src, allowSwimReachabilities);
		} else if (token == "allowFlyReachabilities") {
			ok = ParseBool(src, allowFlyReachabilities);
		} else if (token == "fileExtension") {
			kaToken value;
			src.ExpectTokenString("=");
			src.ExpectTokenType(TT_STRING, 0, &value);
			fileExtension = value;
		} else if (token == "gravity") {
			// Read into a copy and stored through SetGravity, so that direction and strength
			// follow the new vector.
			kaVec3 g = gravity;
			ParseVector(src, g);
			SetGravity(g);
		} else if (token == "maxStepHeight") {
			ok = ParseFloat(src, maxStepHeight);
		} else if (token == "maxBarrierHeight") {
			ok = ParseFloat(src, maxBarrierHeight);
		} else if (token == "maxWaterJumpHeight") {
			ok = ParseFloat(src, maxWaterJumpHeight);
		} else if (token == "maxFallHeight") {
			ok = ParseFloat(src, maxFallHeight);
		} else if (token == "minFloorCos") {
			ok = ParseFloat(src, minFloorCos);
		} else if (token == "tt_barrierJump") {
			ok = ParseInt(src, tt_barrierJump);
		} else if (token == "tt_startCrouching") {
			ok = ParseInt(src, tt_startCrouching);
		} else if (token == "tt_waterJump") {
			ok = ParseInt(src, tt_waterJump);
		} else if (token == "tt_startWalkOffLedge") {
			ok = ParseInt(src, tt_startWalkOffLedge);
		} else {
			src.Error("invalid token '%s'", token.c_str());
		}
		if (!ok) {
			return false;
		}
	}
	// Reached with 0 after an empty bboxes list. A block without bboxes keeps the count it had,
	// which is 1 after construction.
	if (numBoundingBoxes <= 0) {
		src.Error("no valid bounding box");
	}
	return true;
}

// The file has to begin with the word "settings", followed by the block in braces that FromParser
// reads.
bool kaAASSettings::FromFile(const kaStr &fileName) {
	common->Printf("loading %s\n", fileName.c_str());
	kaLexer src(LEXER_NO_STRING_CONCAT | LEXER_NO_STRING_ESCAPES | LEXER_ALLOW_PATH_NAMES);
	if (!src.LoadFile(fileName.c_str(), false)) {
		kaLib::Error(CAUSE_NOT_FOUND, "WARNING: couldn't load %s\n", fileName.c_str());
	}
	if (!src.ExpectTokenString("settings")) {
		kaLib::Error(CAUSE_BAD_FORMAT, "%s is not a settings file", fileName.c_str());
	}
	if (!FromParser(src)) {
		kaLib::Error(CAUSE_BAD_FORMAT, "failed to parse %s", fileName.c_str());
	}
	return true;
}

// Takes the settings from an entity definition, where every key asked for is required; name serves
// only for the messages.
bool kaAASSettings::FromDict(const char *name, const kaDict *dict) {
	kaBounds bounds;
	if (!dict->GetVector("mins", "0 0 0", bounds[0])) {
		common->Error("Missing 'mins' in entityDef '%s'", name);
	}
	if (!dict->GetVector("maxs", "0 0 0", bounds[1])) {
		common->Error("Missing 'maxs' in entityDef '%s'", name);
	}
	// A definition describes one box, so the count drops to 1 and any further boxes from an
	// earlier load no longer count.
	numBoundingBoxes = 1;
	boundingBoxes[0] = bounds;

	// Each entry pairs a key with the address of its member, so the loop below writes straight
	// into this object. The float and int tables work the same way.
	struct {
		const char *key;
		bool *value;
	} const booleans[] = {
		{"usePatches", &usePatches},
		{"writeBrushMap", &writeBrushMap},
		{"playerFlood", &playerFlood},
		{"allowSwimReachabilities", &allowSwimReachabilities},
		{"allowFlyReachabilities", &allowFlyReachabilities},
	};
	for (const auto &b : booleans) {
		if (!dict->GetBool(b.key, "0", *b.value)) {
			common->Error("Missing '%s' in entityDef '%s'", b.key, name);
		}
	}
	if (!dict->GetString("fileExtension", "", fileExtension)) {
		fileExtension = "";
		common->Error("Missing 'fileExtension' in entityDef '%s'", name);
	}
	// Goes through a local vector because the members derived from gravity must be computed with
	// it.
	kaVec3 g;
	if (!dict->GetVector("gravity", "0 0 -1066", g)) {
		common->Error("Missing 'gravity' in entityDef '%s'", name);
	}
	SetGravity(g);

	struct {
		const char *key;
		float *value;
	} const floats[] = {
		{"maxStepHeight", &maxStepHeight},
		{"maxBarrierHeight", &maxBarrierHeight},
		{"maxWaterJumpHeight", &maxWaterJumpHeight},
		{"maxFallHeight", &maxFallHeight},
		{"minFloorCos", &minFloorCos},
	};
	for (const auto &f : floats) {
		if (!dict->GetFloat(f.key, "0", *f.value)) {
			common->Error("Missing '%s' in entityDef '%s'", f.key, name);
		}
	}
	struct {
		const char *key;
		int *value;
	} const ints[] = {
		{"tt_barrierJump", &tt_barrierJump},
		{"tt_startCrouching", &tt_startCrouching},
		{"tt_waterJump", &tt_waterJump},
		{"tt_startWalkOffLedge", &tt_startWalkOffLedge},
	};
	for (const auto &i : ints) {
		if (!dict->GetInt(i.key, "0", *i.value)) {
			common->Error("Missing '%s' in entityDef '%s'", i.key, name);
		}
	}
	return true;
}

// Writes only the block in braces. To get a file that FromFile accepts, the caller has to write
// the word "settings" before it.
bool kaAASSettings::WriteToFile(kaFile *fp) const {
	fp->WriteFloatString("{\n");
	fp->WriteFloatString("\tbboxes\n\t{\n");
	// The second test keeps the loop inside the array, whatever the count says.
	for (int i = 0; i < numBoundingBoxes && i < MAX_BOUNDING_BOXES; i++) {
		const kaBounds &b = boundingBoxes[i];
		// The hyphen between the vectors is the token ParseBBoxes expects there.
		fp->WriteFloatString("\t\t(%f %f %f)-(%f %f %f)\n", b[0].x, b[0].y, b[0].z, b[1].x, b[1].y, b[1].z);
	}
	fp->WriteFloatString("\t}\n");
	fp->WriteFloatString("\tusePatches = %d\n", usePatches);
	fp->WriteFloatString("\twriteBrushMap = %d\n", writeBrushMap);
	fp->WriteFloatString("\tplayerFlood = %d\n", playerFlood);
	fp->WriteFloatString("\tallowSwimReachabilities = %d\n", allowSwimReachabilities);
	fp->WriteFloatString("\tallowFlyReachabilities = %d\n", allowFlyReachabilities);
	// The quotes are needed: FromParser asks for a string token here.
	fp->WriteFloatString("\tfileExtension = \"%s\"\n", fileExtension.c_str());
	fp->WriteFloatString("\tgravity = (%f %f %f)\n", gravity.x, gravity.y, gravity.z);
	fp->WriteFloatString("\tmaxStepHeight = %f\n", maxStepHeight);
	fp->WriteFloatString("\tmaxBarrierHeight = %f\n", maxBarrierHeight);
	fp->WriteFloatString("\tmaxWaterJumpHeight = %f\n", maxWaterJumpHeight);
	fp->WriteFloatString("\tmaxFallHeight = %f\n", maxFallHeight);
	fp->WriteFloatString("\tminFloorCos = %f\n", minFloorCos);
	fp->WriteFloatString("\ttt_barrierJump = %d\n", tt_barrierJump);
	fp->WriteFloatString("\ttt_startCrouching = %d\n", tt_startCrouching);
	fp->WriteFloatString("\ttt_waterJump = %d\n", tt_waterJump);
	fp->WriteFloatString("\ttt_startWalkOffLedge = %d\n", tt_startWalkOffLedge);
	fp->WriteFloatString("}\n");
	return true;
}

// Checks that the given bounds fit inside the first box; other boxes are not consulted. Touching
// is allowed: against a box from -16 to 16, an entity from -16 to 16 fits and one reaching 17 does
// not.
bool kaAASSettings::ValidForBounds(const kaBounds &bounds) const {
	for (int i = 0; i < 3; i++) {
		if (bounds[0][i] < boundingBoxes[0][0][i] || bounds[1][i] > boundingBoxes[0][1][i]) {
			return false;
		}
	}
	return true;
}

// Decides whether an entity class belongs to this type: by a fixed list first, then by its
// definition, whose size must also fit.
bool kaAASSettings::ValidEntity(const char *classname) const {
	// With playerFlood on, these three classes pass by name alone, without a look at their
	// definition or size.
	if (playerFlood && (!strcmp(classname, "info_player_start") || !strcmp(classname, "info_player_deathmatch") ||
		                   !strcmp(classname, "func_teleporter"))) {
		return true;
	}
	const kaDeclEntityDef *decl =
		dynamic_cast<const kaDeclEntityDef *>(declManager->FindType(DECL_ENTITYDEF, classname, false));
	// An unknown class, or a declaration of another kind, is simply not valid and raises no error.
	if (!decl) {
		return false;
	}
	const kaKeyValue *use = decl->dict.FindKey("use_aas");
	// The class has to name this type's file extension under "use_aas"; without the key it does
	// not belong to any type.
	if (!use || kaStr::Icmp(use->GetValue().c_str(), fileExtension.c_str()) != 0) {
		return false;
	}
	// a class without "mins" or "size" is taken as an empty box at its origin
	kaBounds bounds(vec3_origin);
	// "mins" takes precedence, so "size" is ignored when both are present.
	if (decl->dict.FindKey("mins")) {
		decl->dict.GetVector("mins", nullptr, bounds[0]);
		decl->dict.GetVector("maxs", nullptr, bounds[1]);
	} else if (decl->dict.FindKey("size")) {
		kaVec3 size;
		decl->dict.GetVector("size", nullptr, size);
		// The origin lies in the middle of the bottom: a size of 32 32 72 becomes (-16, -16, 0) to
		// (16, 16, 72), which just fits the default box.
		bounds[0].Set(size.x * -0.5f, size.y * -0.5f, 0.0f);
		bounds[1].Set(size.x * 0.5f, size.y * 0.5f, size.z);
	}
	// A class that asks for this type but is too big for it is a contradiction in the data, so it
	// is reported as an error, unlike the quiet refusals above.
	if (!ValidForBounds(bounds)) {
		common->Error("%s cannot use %s\n", classname, fileExtension.c_str());
	}
	return true;
}
