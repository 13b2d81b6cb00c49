// The map source file: the editable text form of a level, a list of entities,
// each a dictionary of key/value pairs with optional brushes (convex solids
// given by their bounding planes) and patches (grids of curve control points).
// Region files ("reg") are maps cut down to part of a level and are read in
// preference when present.
#pragma once

#include "kalib/Dict.h"
#include "kalib/Lexer.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/geometry/Surface_Patch.h"
#include "kalib/math/Plane.h"
#include "kalib/math/Vector.h"

class kaFile;

const float OLD_MAP_VERSION = 1.0f;
const float CURRENT_MAP_VERSION = 2.0f;

// A brush or a patch, with key/value pairs of its own.
class kaMapPrimitive {
public:
	enum { TYPE_INVALID = -1, TYPE_BRUSH, TYPE_PATCH };

	kaMapPrimitive() : type(TYPE_INVALID) {}
	virtual ~kaMapPrimitive() {}
	int GetType() const { return type; }

	kaDict keyValues;

protected:
	int type;
};

class kaMapBrushSide {
	friend class kaMapBrush;

public:
	kaMapBrushSide() {
		plane.Zero();
		textureMatrix[0].Zero();
		textureMatrix[1].Zero();
		origin.Zero();
	}
	const char *GetMaterial() const { return material; }
	void SetMaterial(const char *p) { material = p; }
	const kaPlane &GetPlane() const { return plane; }
	void SetPlane(const kaPlane &p) { plane = p; }
	void SetTextureMatrix(const kaVec3 mat[2]) {
		textureMatrix[0] = mat[0];
		textureMatrix[1] = mat[1];
	}
	void GetTextureMatrix(kaVec3 &mat1, kaVec3 &mat2) const {
		mat1 = textureMatrix[0];
		mat2 = textureMatrix[1];
	}
	// The two texture projection vectors: s and t directions with their offsets.
	void GetTextureVectors(kaVec4 v[2]) const;

protected:
	kaStr material;
	kaPlane plane;            // in the entity's frame
	kaVec3 textureMatrix[2];  // relative to the side's default texture axes
	kaVec3 origin;            // the entity origin when the side was read
};

class kaMapBrush : public kaMapPrimitive {
public:
	kaMapBrush() {
		type = TYPE_BRUSH;
		sides.Resize(8, 4);
	}
	~kaMapBrush() override { sides.DeleteContents(true); }
	kaMapBrush(const kaMapBrush &) = delete;
	kaMapBrush &operator=(const kaMapBrush &) = delete;

	// A brush body after its type token; newFormat reads planes as four numbers.
	// Null after an error that does not stop the load.
	static kaMapBrush *Parse(kaLexer &src, const kaVec3 &origin, bool newFormat = true,
		float version = CURRENT_MAP_VERSION);
	// A brush in the older syntax of three points and a shift, rotation and scale.
	static kaMapBrush *ParseMirel(kaLexer &src, const kaVec3 &origin);
	bool Write(kaFile *fp, int primitiveNum, const kaVec3 &origin) const;

	int GetNumSides() const { return sides.Num(); }
	int AddSide(kaMapBrushSide *side) { return sides.Append(side); }
	kaMapBrushSide *GetSide(int i) const { return sides[i]; }
	unsigned int GetGeometryCRC() const;

protected:
	kaList<kaMapBrushSide *> sides;  // owned
};

class kaMapPatch : public kaMapPrimitive, public kaSurface_Patch {
public:
	kaMapPatch(int maxPatchWidth, int maxPatchHeight);

	// A patch body after its type token, "patchDef3" with explicit subdivisions
	// or "patchDef2"; null after an error that does not stop the load.
	static kaMapPatch *Parse(kaLexer &src, const kaVec3 &origin, bool patchDef3 = true,
		float version = CURRENT_MAP_VERSION);
	bool Write(kaFile *fp, int primitiveNum, const kaVec3 &origin) const;

	const char *GetMaterial() const { return material; }
	void SetMaterial(const char *p) { material = p; }
	int GetHorzSubdivisions() const { return subdivisionsX; }
	int GetVertSubdivisions() const { return subdivisionsY; }
	bool GetExplicitlySubdivided() const { return explicitSubdivision; }
	void SetHorzSubdivisions(int n) { subdivisionsX = n; }
	void SetVertSubdivisions(int n) { subdivisionsY = n; }
	void SetExplicitlySubdivided(bool b) { explicitSubdivision = b; }
	unsigned int GetGeometryCRC() const;

protected:
	kaStr material;
	int subdivisionsX;
	int subdivisionsY;
	bool explicitSubdivision;  // read as "patchDef3"
};

class kaMapEntity {
	friend class kaMapFile;

public:
	kaMapEntity() {
		keyValues.SetHashSize(64);
		primitives.SetGranularity(16);
	}
	~kaMapEntity() { primitives.DeleteContents(true); }
	kaMapEntity(const kaMapEntity &) = delete;
	kaMapEntity &operator=(const kaMapEntity &) = delete;

	// The next entity, or null at the end of the text (or after an error that
	// does not stop the load). The world gets room for many primitives.
	static kaMapEntity *Parse(kaLexer &src, bool worldSpawn = false, float version = CURRENT_MAP_VERSION);
	bool Write(kaFile *fp, int entityNum) const;

	int GetNumPrimitives() const { return primitives.Num(); }
	kaMapPrimitive *GetPrimitive(int i) const { return primitives[i]; }
	void AddPrimitive(kaMapPrimitive *p) { primitives.Append(p); }
	unsigned int GetGeometryCRC() const;
	// Deletes the primitives, keeping the key/value pairs.
	void RemovePrimitiveData() { primitives.DeleteContents(true); }

	kaDict keyValues;

protected:
	kaList<kaMapPrimitive *> primitives;  // owned
};

class kaMapFile {
public:
	kaMapFile();
	~kaMapFile() { entities.DeleteContents(true); }
	kaMapFile(const kaMapFile &) = delete;
	kaMapFile &operator=(const kaMapFile &) = delete;

	// Reads filename's region file unless ignoreRegion, else its map file (the
	// extension given is replaced); osPath reads outside the search paths. False
	// when neither can be read.
	bool Parse(const char *filename, bool ignoreRegion = false, bool osPath = false);
	// Writes a version 2 map as fileName with the extension ext, under the
	// development path or, without fromBasePath, at that operating-system path.
	bool Write(const char *fileName, const char *ext, bool fromBasePath = true);

	int GetNumEntities() const { return entities.Num(); }
	kaMapEntity *GetEntity(int i) const { return entities[i]; }
	const char *GetName() const { return name; }
	fileTime_t GetFileTime() const { return fileTime; }
	unsigned int GetGeometryCRC() const { return geometryCRC; }
	void SetGeometryCRC();
	bool HasPrimitiveData() const { return primitiveDataPresent; }

	// Appends and takes ownership; the entity's index.
	int AddEntity(kaMapEntity *mapEntity);
	// The first entity whose "name" is name, ignoring case; null when none.
	kaMapEntity *FindEntity(const char *name) const;
	// Takes the entity out of the list when it is there, and deletes it.
	void RemoveEntity(kaMapEntity *mapEnt);
	// Deletes every entity of that classname, ignoring case.
	void RemoveEntities(const char *classname);
	void RemoveAllEntities();
	// Deletes every primitive, keeping the entities' pairs and the checksum.
	void RemovePrimitiveData();
	// Whether the file that was read changed (or went) since.
	bool NeedsReload();

protected:
	float version;
	fileTime_t fileTime;
	unsigned int geometryCRC;
	kaList<kaMapEntity *> entities;  // owned; entity 0 is the world
	kaStr name;                      // as given to Parse, without extension
	kaStr readPath;                  // the file Parse read, with its extension
	bool primitiveDataPresent;

	// The world entity's options: removals, material override, forced names and
	// func_group merging.
	void ApplyWorldOptions();
};
