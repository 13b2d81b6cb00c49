// The MD3 file as the model reads it in place: a little-endian header, the
// frames with their bounds, the tags, and the surfaces, each with its shaders,
// triangles, texture coordinates and one compressed vertex per vertex and
// frame. Offsets in the header count from the start of the file, offsets in a
// surface from the start of that surface; every table starts on a multiple of
// 4 bytes.
#pragma once

#include "kalib/math/Vector.h"

const int MD3_VERSION = 15;
const int MD3_MAX_VERTS = 1000;       // per surface
const int MD3_MAX_TRIANGLES = 2000;   // per surface
const int MD3_MAX_NAME = 64;
const float MD3_XYZ_SCALE = 1.0f / 64.0f;  // a stored coordinate is the position times 64

struct md3Frame_s {
	kaVec3 bounds[2];
	kaVec3 localOrigin;
	float radius;
	char name[16];
};

struct md3Tag_s {
	char name[MD3_MAX_NAME];
	kaVec3 origin;
	kaVec3 axis[3];
};

struct md3Shader_s {
	char name[MD3_MAX_NAME];
	int shaderIndex;  // replaced at load by the material's place in the model's list, -1 for none
};

struct md3Triangle_s {
	int indexes[3];
};

struct md3St_s {
	float st[2];
};

struct md3XyzNormal_s {
	short xyz[3];
	short normal;
};

struct md3Surface_s {
	int ident;
	char name[MD3_MAX_NAME];
	int flags;
	int numFrames;
	int numShaders;
	int numVerts;
	int numTriangles;
	int ofsTriangles;
	int ofsShaders;
	int ofsSt;
	int ofsXyzNormals;
	int ofsEnd;  // the surface's size; the next surface starts there
};

struct md3Header_s {
	int ident;
	int version;
	char name[MD3_MAX_NAME];
	int flags;
	int numFrames;
	int numTags;
	int numSurfaces;
	int numSkins;
	int ofsFrames;
	int ofsTags;
	int ofsSurfaces;
	int ofsEnd;  // the size of the data kept
};

static_assert(sizeof(md3Frame_s) == 56, "md3Frame_s layout");
static_assert(sizeof(md3Tag_s) == 112, "md3Tag_s layout");
static_assert(sizeof(md3Shader_s) == 68, "md3Shader_s layout");
static_assert(sizeof(md3Triangle_s) == 12, "md3Triangle_s layout");
static_assert(sizeof(md3St_s) == 8, "md3St_s layout");
static_assert(sizeof(md3XyzNormal_s) == 8, "md3XyzNormal_s layout");
static_assert(sizeof(md3Surface_s) == 108, "md3Surface_s layout");
static_assert(sizeof(md3Header_s) == 108, "md3Header_s layout");
