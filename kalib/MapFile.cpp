/*
 * Reads the text of a level map into entities that hold key/value pairs and geometry, and writes
 * them back. The file parser loads the text into one lexer and calls the entity parser until it
 * returns null; that one passes the same lexer to a brush or patch parser for each nested brace
 * block, so each parser must leave the lexer just past its own closing brace. Geometry is held
 * relative to its entity's origin where the format gives absolute points. After reading, a
 * checksum is taken over the geometry, and only then do option keys on the first entity rework the
 * list. Primitives belong to their entity and entities to the file.
 */
#include "kalib/MapFile.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "kalib/Lib.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"

// Every part of a map file is read with these: names may be paths, and quoted
// texts are taken as they stand.
static const int MAP_LEXER_FLAGS = LEXER_NO_STRING_CONCAT | LEXER_NO_STRING_ESCAPES | LEXER_ALLOW_PATH_NAMES;

// The float's bit pattern rather than its value goes into the checksum, so 0 and -0 count as
// different.
static unsigned int FloatCRC(float f) {
	return kaMath::FloatBits(f);
}

// Each character is shifted left by its position modulo 4 and joined by exclusive or, so that
// swapping neighbours usually changes the result. "ab" gives 0x61 ^ (0x62 << 1) = 0x61 ^ 0xC4 =
// 0xA5. The cast to unsigned char keeps characters above 127 from spreading sign bits over the
// upper bytes.
static unsigned int StringCRC(const char *str) {
	unsigned int crc = 0;
	for (int i = 0; str[i]; i++) {
		crc ^= unsigned((unsigned char)str[i]) << (i & 3);
	}
	return crc;
}

// A number of the file as an int: truncated, saturating, NaN as 0.
static int FileInt(float f) {
	// Only NaN differs from itself.
	if (!(f == f)) {
		return 0;
	}
	// The constant rounds to 2^31 as a float, so this catches each value too large for an int.
	// Converting such a value directly would be undefined behaviour.
	if (f >= 2147483647.0f) {
		return 0x7FFFFFFF;
	}
	if (f <= -2147483648.0f) {
		return int(0x80000000u);
	}
	return int(f);
}

// Reads and drops up to three further tokens on the line.
static void SkipTrailingTokens(kaLexer &src) {
	kaToken token;
	for (int i = 0; i < 3 && src.ReadTokenOnLine(&token); i++) {
	}
}

// ------------------------------------------------------------------ brush sides

void kaMapBrushSide::GetTextureVectors(kaVec4 v[2]) const {
	// Builds two unit axes lying in the side's plane from the normal's angles and scales them by
	// the texture matrix. For the normal (0, 0, 1), rotY is -pi/2 and rotZ is 0, which makes texS
	// (0, 1, 0) and texT (1, 0, 0), up to rounding.
	kaVec3 n = plane.Normal();
	for (int i = 0; i < 3; i++) {
		// Rounding noise must not choose the angle: a normal of (1e-8, -1e-8, 1) would otherwise
		// give rotZ = -pi/4 and turn the texture on a flat floor. The assignment also replaces -0,
		// for which atan2f may return pi instead of 0.
		if (fabsf(n[i]) < 1e-6f) {
			n[i] = 0.0f;
		}
	}
	const float rotY = -atan2f(n.z, kaMath::Sqrt(n.x * n.x + n.y * n.y));
	const float rotZ = atan2f(n.y, n.x);
	const kaVec3 texS(-sinf(rotZ), cosf(rotZ), 0.0f);
	const kaVec3 texT(-sinf(rotY) * cosf(rotZ), -sinf(rotY) * sinf(rotZ), -cosf(rotY));
	for (int i = 0; i < 2; i++) {
		const kaVec3 axis = texS * textureMatrix[i][0] + texT * textureMatrix[i][1];
		v[i].x = axis.x;
		v[i].y = axis.y;
		v[i].z = axis.z;
		// The origin's share is added to the shift, so a point relative to the origin gets the
		// texture coordinate of its absolute position.
		v[i].w = textureMatrix[i][2] + origin * axis;
	}
}

// ------------------------------------------------------------------- brushes

// The plane of three points, each a parenthesised vector, relative to origin.
static bool ParsePlanePoints(kaLexer &src, const kaVec3 &origin, kaPlane &plane) {
	kaVec3 points[3];
	for (kaVec3 &p : points) {
		if (!src.Parse1DMatrix(3, p.ToFloatPtr())) {
			return false;
		}
		// Moving the points before the plane is built makes the plane's distance relative to the
		// origin as well.
		p -= origin;
	}
	plane.FromPoints(points[0], points[1], points[2]);
	return true;
}

// Reads the block after a brush keyword; the caller has already taken the outer opening brace and
// the keyword. The inner brace ends the list of sides and the outer one is expected after the
// loop. The unique_ptr drops the unfinished brush on each failing return, and release hands a
// finished one to the caller.
kaMapBrush *kaMapBrush::Parse(kaLexer &src, const kaVec3 &origin, bool newFormat, float version) {
	if (!src.ExpectTokenString("{")) {
		return nullptr;
	}
	std::unique_ptr<kaMapBrush> brush(new kaMapBrush);
	kaToken token;
	while (true) {
		if (!src.ReadToken(&token)) {
			src.Error("kaMapBrush::Parse: unexpected EOF");
			return nullptr;
		}
		if (token == "}") {
			break;
		}
		// key/value pairs may come before a side
		while (token != "(") {
			// The loop is left only at an opening parenthesis, so pairs must be followed by a
			// side; a closing brace straight after a pair is an error.
			if (token.type != TT_STRING) {
				src.Error("kaMapBrush::Parse: unexpected %s, expected ( or epair key string", token.c_str());
				return nullptr;
			}
			const kaStr key = token;
			if (!src.ReadTokenOnLine(&token) || token.type != TT_STRING) {
				src.Error("kaMapBrush::Parse: expected epair value string not found");
				return nullptr;
			}
			brush->keyValues.Set(key, token);
			if (!src.ReadToken(&token)) {
				src.Error("kaMapBrush::Parse: unexpected EOF");
				return nullptr;
			}
		}
		// The matrix parsers expect to read the opening parenthesis themselves, so it goes back.
		src.UnreadToken(&token);

		// The side joins the brush before it is filled, so the error returns below leave no loose
		// pointer to it.
		kaMapBrushSide *side = new kaMapBrushSide;
		brush->sides.Append(side);
		bool planeRead;
		if (newFormat) {
			float planeNumbers[4];
			planeRead = src.Parse1DMatrix(4, planeNumbers) != 0;
			// These four numbers are taken as they stand; unlike three-point planes they are not
			// shifted by the origin.
			side->plane = kaPlane(planeNumbers[0], planeNumbers[1], planeNumbers[2], planeNumbers[3]);
		} else {
			planeRead = ParsePlanePoints(src, origin, side->plane);
		}
		if (!planeRead) {
			src.Error("kaMapBrush::Parse: unable to read brush side plane definition");
			return nullptr;
		}
		float matrix[2][3];
		if (!src.Parse2DMatrix(2, 3, matrix[0])) {
			src.Error("kaMapBrush::Parse: unable to read brush side texture matrix");
			return nullptr;
		}
		side->textureMatrix[0].Set(matrix[0][0], matrix[0][1], matrix[0][2]);
		side->textureMatrix[1].Set(matrix[1][0], matrix[1][1], matrix[1][2]);
		side->origin = origin;
		if (!src.ReadTokenOnLine(&token)) {
			src.Error("kaMapBrush::Parse: unable to read brush side material");
			return nullptr;
		}
		// Files before version 2 name materials without their folder: "base/wall" becomes
		// "textures/base/wall".
		side->material = version < 2.0f ? "textures/" + token : token;
		SkipTrailingTokens(src);
	}
	if (!src.ExpectTokenString("}")) {
		return nullptr;
	}
	return brush.release();
}

// Reads the old brush form, which has no keyword and no inner braces: the sides follow directly
// and a single closing brace ends the brush. The material is prefixed whatever the file's version.
kaMapBrush *kaMapBrush::ParseMirel(kaLexer &src, const kaVec3 &origin) {
	std::unique_ptr<kaMapBrush> brush(new kaMapBrush);
	kaToken token;
	while (!src.CheckTokenString("}")) {
		kaMapBrushSide *side = new kaMapBrushSide;
		brush->sides.Append(side);
		if (!ParsePlanePoints(src, origin, side->plane)) {
			src.Error("kaMapBrush::ParseMirel: unable to read brush side plane definition");
			return nullptr;
		}
		if (!src.ReadTokenOnLine(&token)) {
			src.Error("kaMapBrush::ParseMirel: unable to read brush side material");
			return nullptr;
		}
		side->material = "textures/" + token;
		// the shift, rotation and scale of the old texture projection
		src.ParseInt();
		// The five numbers are read only to move the lexer past them; the fixed matrix below takes
		// their place.
		src.ParseInt();
		src.ParseInt();
		src.ParseFloat();
		src.ParseFloat();
		// 0.03125 is 1/32: moving 32 units along a texture axis changes the coordinate by 1.
		side->textureMatrix[0].Set(0.03125f, 0.0f, 0.0f);
		side->textureMatrix[1].Set(0.0f, 0.03125f, 0.0f);
		side->origin = origin;
		SkipTrailingTokens(src);
	}
	return brush.release();
}

// Writes the four-number plane form whichever form was read. The origin parameter has no name
// because the planes go out as stored, matching how Parse takes them in.
bool kaMapBrush::Write(kaFile *fp, int primitiveNum, const kaVec3 &) const {
	fp->WriteFloatString("// primitive %d\n{\n brushDef3\n {\n", primitiveNum);
	for (int i = 0; i < keyValues.GetNumKeyVals(); i++) {
		fp->WriteFloatString("  \"%s\" \"%s\"\n", keyValues.GetKeyVal(i)->GetKey().c_str(),
			keyValues.GetKeyVal(i)->GetValue().c_str());
	}
	for (int i = 0; i < sides.Num(); i++) {
		const kaMapBrushSide *side = sides[i];
		fp->WriteFloatString("  ( %f %f %f %f ) ", side->plane[0], side->plane[1], side->plane[2], side->plane[3]);
		// The three closing zeros are the trailing tokens that Parse skips.
		fp->WriteFloatString("( ( %f %f %f ) ( %f %f %f ) ) \"%s\" 0 0 0\n", side->textureMatrix[0][0],
			side->textureMatrix[0][1], side->textureMatrix[0][2], side->textureMatrix[1][0],
			side->textureMatrix[1][1], side->textureMatrix[1][2], side->material.c_str());
	}
	fp->WriteFloatString(" }\n}\n");
	return true;
}

// Covers planes and materials but not texture matrices, so realigning a texture leaves the
// checksum alone. Exclusive or makes the order of the sides irrelevant.
unsigned int kaMapBrush::GetGeometryCRC() const {
	unsigned int crc = 0;
	for (int i = 0; i < sides.Num(); i++) {
		const kaMapBrushSide *side = sides[i];
		for (int j = 0; j < 4; j++) {
			crc ^= FloatCRC(side->plane[j]);
		}
		crc ^= StringCRC(side->material);
	}
	return crc;
}

// ------------------------------------------------------------------- patches

kaMapPatch::kaMapPatch(int maxPatchWidth, int maxPatchHeight)
	: kaSurface_Patch(maxPatchWidth, maxPatchHeight), subdivisionsX(0), subdivisionsY(0), explicitSubdivision(false) {
	type = TYPE_PATCH;
}

// Expects the material, the info numbers, the grid of control points and then optional pairs. The
// info holds 7 numbers for patchDef3, which adds the two subdivision counts after the size, and 5
// otherwise.
kaMapPatch *kaMapPatch::Parse(kaLexer &src, const kaVec3 &origin, bool patchDef3, float version) {
	if (!src.ExpectTokenString("{")) {
		return nullptr;
	}
	kaToken token;
	if (!src.ReadToken(&token)) {
		src.Error("kaMapPatch::Parse: unexpected EOF");
		return nullptr;
	}
	float info[7];
	if (patchDef3 ? !src.Parse1DMatrix(7, info) : !src.Parse1DMatrix(5, info)) {
		src.Error(patchDef3 ? "kaMapPatch::Parse: unable to Parse patchDef3 info"
		                    : "kaMapPatch::Parse: unable to parse patchDef2 info");
		return nullptr;
	}
	// the grid's size comes from the file: refused here, with the place, rather
	// than by the surface, which would stop the engine
	const float maxSize = float(MAX_TESSELLATED_SIZE);
	// Written as a negated range so that NaN, which fails each comparison, is refused too. The
	// bounds allow for the truncation below: 3.7 passes and becomes 3, while 0.9 is refused
	// because it would become 0.
	if (!(info[0] >= 1.0f && info[0] < maxSize + 1.0f && info[1] >= 1.0f && info[1] < maxSize + 1.0f)) {
		src.Error("kaMapPatch::Parse: invalid patch size %g x %g", double(info[0]), double(info[1]));
		return nullptr;
	}
	const int width = int(info[0]);
	const int height = int(info[1]);
	std::unique_ptr<kaMapPatch> patch(new kaMapPatch(width, height));
	patch->SetSize(width, height);
	patch->material = version < 2.0f ? "textures/" + token : token;
	if (patchDef3) {
		patch->subdivisionsX = FileInt(info[2]);
		patch->subdivisionsY = FileInt(info[3]);
		patch->explicitSubdivision = true;
	}

	if (!src.CheckTokenString("(")) {
		src.Error("kaMapPatch::Parse: bad patch vertex data");
		return nullptr;
	}
	for (int c = 0; c < width; c++) {
		if (!src.CheckTokenString("(")) {
			src.Error("kaMapPatch::Parse: bad vertex row data");
			return nullptr;
		}
		for (int r = 0; r < height; r++) {
			float v[5];
			if (!src.Parse1DMatrix(5, v)) {
				src.Error("kaMapPatch::Parse: bad vertex column data");
				return nullptr;
			}
			// The file groups points by column, while verts is stored row by row. With width 3 and
			// height 5, the second point of the first group (c = 0, r = 1) goes to verts[3].
			kaDrawVert &vert = patch->verts[r * width + c];
			vert.xyz.Set(v[0] - origin.x, v[1] - origin.y, v[2] - origin.z);
			vert.st.Set(v[3], v[4]);
		}
		if (!src.CheckTokenString(")")) {
			src.Error("kaMapPatch::Parse: unable to parse patch control points");
			return nullptr;
		}
	}
	if (!src.CheckTokenString(")")) {
		src.Error("kaMapPatch::Parse: unable to parse patch control points, no closure");
		return nullptr;
	}

	// key/value pairs up to the closing braces; anything else is passed over
	while (src.ReadToken(&token)) {
		// The first brace closes the patch definition and the second the primitive around it.
		if (token == "}") {
			src.ExpectTokenString("}");
			break;
		}
		if (token.type == TT_STRING) {
			const kaStr key = token;
			src.ExpectTokenType(TT_STRING, 0, &token);
			patch->keyValues.Set(key, token);
		}
	}
	return patch.release();
}

// Writes the layout that Parse reads, choosing the keyword by explicitSubdivision so that
// subdivision counts survive only where they were given. The zeros fill the info up to 7 or 5
// numbers.
bool kaMapPatch::Write(kaFile *fp, int primitiveNum, const kaVec3 &origin) const {
	fp->WriteFloatString(explicitSubdivision ? "// primitive %d\n{\n patchDef3\n {\n" : "// primitive %d\n{\n patchDef2\n {\n",
		primitiveNum);
	fp->WriteFloatString("  \"%s\"\n", material.c_str());
	if (explicitSubdivision) {
		fp->WriteFloatString("  ( %d %d %d %d 0 0 0 )\n", width, height, subdivisionsX, subdivisionsY);
	} else {
		fp->WriteFloatString("  ( %d %d 0 0 0 )\n", width, height);
	}
	fp->WriteFloatString("  (\n");
	for (int c = 0; c < width; c++) {
		fp->WriteFloatString("   ( ");
		for (int r = 0; r < height; r++) {
			const kaDrawVert &v = verts[r * width + c];
			// Control points are held relative to the origin and go out as absolute positions.
			fp->WriteFloatString(" ( %f %f %f %f %f )", v.xyz[0] + origin[0], v.xyz[1] + origin[1],
				v.xyz[2] + origin[2], v.st[0], v.st[1]);
		}
		fp->WriteFloatString(" )\n");
	}
	fp->WriteFloatString("  )\n }\n}\n");
	return true;
}

// Covers subdivisions, positions and material; texture coordinates are left out. Without explicit
// subdivision both counts are 0 and add nothing.
unsigned int kaMapPatch::GetGeometryCRC() const {
	unsigned int crc = unsigned(subdivisionsX) ^ unsigned(subdivisionsY);
	for (int i = 0; i < width * height; i++) {
		crc ^= FloatCRC(verts[i].xyz.x) ^ FloatCRC(verts[i].xyz.y) ^ FloatCRC(verts[i].xyz.z);
	}
	return crc ^ StringCRC(material);
}

// ------------------------------------------------------------------- entities

kaMapEntity *kaMapEntity::Parse(kaLexer &src, bool worldSpawn, float version) {
	kaToken token;
	// Running out of input here is the normal end of the file: null comes back without an error,
	// and kaMapFile::Parse ends its loop.
	if (!src.ReadToken(&token)) {
		return nullptr;
	}
	if (token != "{") {
		src.Error("kaMapEntity::Parse: { not found, found %s", token.c_str());
		return nullptr;
	}
	std::unique_ptr<kaMapEntity> mapEnt(new kaMapEntity);
	// worldSpawn only means "first entity of the file" and just reserves room for many primitives;
	// worldEnt below is set by the classname actually read.
	if (worldSpawn) {
		mapEnt->primitives.Resize(1024, 256);
	}
	kaVec3 origin(0.0f, 0.0f, 0.0f);
	bool worldEnt = false;
	while (true) {
		if (!src.ReadToken(&token)) {
			src.Error("kaMapEntity::Parse: EOF without closing brace");
			return nullptr;
		}
		if (token == "}") {
			break;
		}
		if (token == "{") {
			if (!src.ReadToken(&token)) {
				src.Error("kaMapEntity::Parse: unexpected EOF");
				return nullptr;
			}
			// World geometry is never shifted. The reset is repeated for each primitive because an
			// origin key may come after the classname.
			if (worldEnt) {
				origin.Zero();
			}
			kaMapPrimitive *primitive;
			if (token.Icmpn("brush", 5) == 0) {
				// Plain "brushDef" is left out, so its sides are read as three points.
				const bool planes = token.Icmp("brushDef2") == 0 || token.Icmp("brushDef3") == 0;
				primitive = kaMapBrush::Parse(src, origin, planes, version);
			} else if (token.Icmpn("patch", 5) == 0) {
				primitive = kaMapPatch::Parse(src, origin, token.Icmp("patchDef3") == 0, version);
			} else {
				// An old-form brush has no keyword: this token already belongs to its first side
				// and goes back for ParseMirel.
				src.UnreadToken(&token);
				primitive = kaMapBrush::ParseMirel(src, origin);
			}
			if (!primitive) {
				return nullptr;
			}
			mapEnt->AddPrimitive(primitive);
			continue;
		}
		kaStr key = token;
		kaStr value;
		// A key with nothing after it on its line gets an empty value instead of swallowing the
		// next line's key.
		if (src.ReadTokenOnLine(&token)) {
			value = token;
		}
		key.StripTrailingWhitespace();
		value.StripTrailingWhitespace();
		mapEnt->keyValues.Set(key, value);
		if (key.Icmp("origin") == 0) {
			double v[3] = { 0.0, 0.0, 0.0 };
			// Numbers missing from the text stay 0, so "64 32" gives (64, 32, 0). The origin
			// affects only primitives that come after this key in the entity.
			sscanf(value, "%lf %lf %lf", &v[0], &v[1], &v[2]);
			origin.Set(float(v[0]), float(v[1]), float(v[2]));
		} else if (key.Icmp("classname") == 0 && value.Icmp("worldspawn") == 0) {
			worldEnt = true;
		}
	}
	return mapEnt.release();
}

bool kaMapEntity::Write(kaFile *fp, int entityNum) const {
	fp->WriteFloatString("// entity %d\n{\n", entityNum);
	for (int i = 0; i < keyValues.GetNumKeyVals(); i++) {
		fp->WriteFloatString("\"%s\" \"%s\"\n", keyValues.GetKeyVal(i)->GetKey().c_str(),
			keyValues.GetKeyVal(i)->GetValue().c_str());
	}
	// Patches add this origin to their points and brushes ignore it; an entity without the key
	// uses zero.
	const kaVec3 origin = keyValues.GetVector("origin", "0 0 0");
	for (int i = 0; i < primitives.Num(); i++) {
		const kaMapPrimitive *primitive = primitives[i];
		if (primitive->GetType() == kaMapPrimitive::TYPE_BRUSH) {
			static_cast<const kaMapBrush *>(primitive)->Write(fp, i, origin);
		} else if (primitive->GetType() == kaMapPrimitive::TYPE_PATCH) {
			static_cast<const kaMapPatch *>(primitive)->Write(fp, i, origin);
		}
	}
	fp->WriteFloatString("}\n");
	return true;
}

unsigned int kaMapEntity::GetGeometryCRC() const {
	unsigned int crc = 0;
	for (int i = 0; i < primitives.Num(); i++) {
		const kaMapPrimitive *primitive = primitives[i];
		if (primitive->GetType() == kaMapPrimitive::TYPE_BRUSH) {
			crc ^= static_cast<const kaMapBrush *>(primitive)->GetGeometryCRC();
		} else if (primitive->GetType() == kaMapPrimitive::TYPE_PATCH) {
			crc ^= static_cast<const kaMapPatch *>(primitive)->GetGeometryCRC();
		}
	}
	return crc;
}

// ---------------------------------------------------------------------- file

kaMapFile::kaMapFile()
	: version(CURRENT_MAP_VERSION), fileTime(0), geometryCRC(0), primitiveDataPresent(false) {
	entities.Resize(1024, 256);
}

// Returns false only when no file could be loaded. In that case the entities of an earlier parse
// are still there, but readPath is empty, which makes NeedsReload answer true.
bool kaMapFile::Parse(const char *filename, bool ignoreRegion, bool osPath) {
	name = filename;
	name.StripFileExtension();
	readPath.Clear();
	primitiveDataPresent = false;
	kaStr fullName = name;
	kaLexer src(MAP_LEXER_FLAGS);
	// A region file next to the map is preferred unless the caller declines it; the map itself is
	// the fallback.
	if (!ignoreRegion) {
		fullName.SetFileExtension("reg");
		src.LoadFile(fullName, osPath);
	}
	if (!src.IsLoaded()) {
		fullName.SetFileExtension("map");
		if (!src.LoadFile(fullName, osPath)) {
			return false;
		}
	}
	readPath = fullName;
	// Holds for a file that does not begin with a Version line.
	version = OLD_MAP_VERSION;
	fileTime = src.GetFileTime();
	entities.DeleteContents(true);

	kaToken token;
	if (src.CheckTokenString("Version")) {
		version = src.ReadTokenOnLine(&token) ? token.GetFloatValue() : 0.0f;
	}
	while (kaMapEntity *mapEnt = kaMapEntity::Parse(src, entities.Num() == 0, version)) {
		entities.Append(mapEnt);
	}
	// Taken before the world's options are applied, so the checksum describes the geometry as the
	// file gives it, including entities removed and materials replaced afterwards.
	SetGeometryCRC();
	if (entities.Num()) {
		ApplyWorldOptions();
	}
	primitiveDataPresent = true;
	return true;
}

// Entity 0 is taken as the world. The order matters: removals come first, so overrides, generated
// names and group merging see only the entities that remain.
void kaMapFile::ApplyWorldOptions() {
	kaMapEntity *world = entities[0];
	// the values are taken first: removing entities may remove the world itself
	kaStrList removals;
	for (const kaKeyValue *kv = world->keyValues.MatchPrefix("removeEntities"); kv;
		 kv = world->keyValues.MatchPrefix("removeEntities", kv)) {
		removals.Append(kv->GetValue());
	}
	for (int i = 0; i < removals.Num() && entities.Num(); i++) {
		RemoveEntities(removals[i]);
	}
	// The world itself may have been of a removed class; its keys are then gone and the remaining
	// options are skipped. Only the pointer is compared here.
	if (entities.Num() == 0 || entities[0] != world) {
		return;
	}
	if (const kaKeyValue *material = world->keyValues.FindKey("overrideMaterial")) {
		for (int i = 0; i < entities.Num(); i++) {
			const kaMapEntity *ent = entities[i];
			for (int j = 0; j < ent->GetNumPrimitives(); j++) {
				kaMapPrimitive *primitive = ent->GetPrimitive(j);
				if (primitive->GetType() == kaMapPrimitive::TYPE_BRUSH) {
					kaMapBrush *brush = static_cast<kaMapBrush *>(primitive);
					for (int k = 0; k < brush->GetNumSides(); k++) {
						brush->GetSide(k)->SetMaterial(material->GetValue());
					}
				} else if (primitive->GetType() == kaMapPrimitive::TYPE_PATCH) {
					static_cast<kaMapPatch *>(primitive)->SetMaterial(material->GetValue());
				}
			}
		}
	}
	if (world->keyValues.GetBool("forceEntityNames", "0")) {
		for (int i = 1; i < entities.Num(); i++) {
			kaMapEntity *ent = entities[i];
			if (!ent->keyValues.FindKey("name")) {
				// The name is the classname plus the index after removals: a nameless "light" at
				// index 5 becomes "light5", and one without a classname "forcedName5".
				ent->keyValues.Set("name", va("%s%d", ent->keyValues.GetString("classname", "forcedName"), i));
			}
		}
	}
	if (world->keyValues.GetBool("moveFuncGroups", "0")) {
		for (int i = 1; i < entities.Num(); i++) {
			kaMapEntity *ent = entities[i];
			if (kaStr::Icmp(ent->keyValues.GetString("classname"), "func_group") == 0) {
				for (int j = 0; j < ent->primitives.Num(); j++) {
					// The pointers move to the world without copying, and the group's list is then
					// emptied so that no primitive is listed under two entities. The group entity
					// itself stays, with its keys.
					world->primitives.Append(ent->primitives[j]);
				}
				ent->primitives.Clear();
			}
		}
	}
}

bool kaMapFile::Write(const char *fileName, const char *ext, bool fromBasePath) {
	kaStr qpath = fileName;
	qpath.SetFileExtension(ext);
	kaLib::common->Printf("writing %s...\n", qpath.c_str());
	kaFile *fp = fromBasePath ? kaLib::fileSystem->OpenFileWrite(qpath, "fs_devpath")
	                          : kaLib::fileSystem->OpenExplicitFileWrite(qpath);
	if (!fp) {
		kaLib::common->Warning("Couldn't open %s\n", qpath.c_str());
		return false;
	}
	// The current version is written whatever version the file was read with, since the primitives
	// go out in their present form.
	fp->WriteFloatString("Version %f\n", double(CURRENT_MAP_VERSION));
	for (int i = 0; i < entities.Num(); i++) {
		entities[i]->Write(fp, i);
	}
	kaLib::fileSystem->CloseFile(fp);
	return true;
}

// Adding or removing entities does not call this, so the stored checksum keeps its value from the
// last run.
void kaMapFile::SetGeometryCRC() {
	geometryCRC = 0;
	for (int i = 0; i < entities.Num(); i++) {
		geometryCRC ^= entities[i]->GetGeometryCRC();
	}
}

// The file takes the entity over and may later delete it, so it must come from new. Returns its
// index.
int kaMapFile::AddEntity(kaMapEntity *mapEntity) {
	return entities.Append(mapEntity);
}

kaMapEntity *kaMapFile::FindEntity(const char *name) const {
	for (int i = 0; i < entities.Num(); i++) {
		if (kaStr::Icmp(entities[i]->keyValues.GetString("name"), name) == 0) {
			return entities[i];
		}
	}
	return nullptr;
}

// The entity is deleted as well as unlisted; the caller's pointer is dead afterwards.
void kaMapFile::RemoveEntity(kaMapEntity *mapEnt) {
	entities.Remove(mapEnt);
	delete mapEnt;
}

void kaMapFile::RemoveEntities(const char *classname) {
	for (int i = 0; i < entities.Num(); i++) {
		if (kaStr::Icmp(entities[i]->keyValues.GetString("classname"), classname) == 0) {
			delete entities[i];
			entities.RemoveIndex(i);
			// The next entity has moved into slot i, so the index steps back to examine that slot
			// again.
			i--;
		}
	}
}

void kaMapFile::RemoveAllEntities() {
	entities.DeleteContents(true);
	primitiveDataPresent = false;
}

// The entities stay in the list and the geometry checksum is kept; only the flag records that the
// primitives are gone.
void kaMapFile::RemovePrimitiveData() {
	for (int i = 0; i < entities.Num(); i++) {
		entities[i]->RemovePrimitiveData();
	}
	primitiveDataPresent = false;
}

// Compares the time of the file actually read, region or map, with the one stored by Parse. A map
// never loaded, or a file now missing or empty, counts as needing a reload.
bool kaMapFile::NeedsReload() {
	if (readPath.Length() == 0) {
		return true;
	}
	fileTime_t time = FILE_NOT_FOUND_TIMESTAMP;
	// The null buffer asks only for the length and the time, without loading the contents.
	if (kaLib::fileSystem->ReadFile(readPath, nullptr, &time) > 0) {
		return time > fileTime;
	}
	return true;
}
