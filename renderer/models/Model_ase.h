// The ASE reader: the ASCII scene export of a modelling tool read into plain
// records (materials and geometry objects, each with a base mesh and the
// frames of its mesh animation) that the static model converts to surfaces
// and then frees with ASE_Free. Only the keys the conversion needs are read;
// the rest of the format is skipped or reported as unknown.
//
// Malformed input stops the load through common's Error with the file's name
// and line; the model built so far is freed first. One file is parsed at a
// time (the parser's state is static), on the main thread.
#pragma once

#include "kalib/Lib.h"
#include "kalib/containers/List.h"
#include "kalib/math/Vector.h"
#include "kalib/services/File.h"

struct aseFace_t {
	int vertexNum[3];   // into the mesh's vertexes
	int tVertexNum[3];  // into the mesh's tvertexes
	kaVec3 faceNormal;  // unit, already turned by the mesh's transform
	kaVec3 vertexNormals[3];
	byte vertexColors[3][4];  // red, green, blue, alpha of each corner
};

// Every array is as long as its count and comes from Mem_Alloc; a count whose
// list the file never gave is 0 with a null array.
struct aseMesh_t {
	int timeValue;
	int numVertexes;
	int numTVertexes;
	int numCVertexes;
	int numFaces;
	int numTVFaces;
	int numCVFaces;
	kaVec3 transform[4];  // rows of the node transform; rows 0 to 2 turn normals
	bool colorsParsed;    // a vertex-colour list was read
	bool normalsParsed;   // a normals block was read
	kaVec3 *vertexes;
	kaVec2 *tvertexes;  // v already flipped to 1 - v
	kaVec3 *cvertexes;  // 0..1 per channel
	aseFace_t *faces;   // corners in the order first, third, second of the file
};

struct aseMaterial_t {
	char name[128];  // the diffuse bitmap, relative to the game directories
	float uOffset, vOffset;
	float uTiling, vTiling;
	float angle;  // as the file gives it
};

struct aseObject_t {
	char name[128];       // the rest of the node-name line, quotes included
	int materialRef = 0;  // index into the model's materials (not checked)
	aseMesh_t mesh;
	kaList<aseMesh_t *> frames;  // the mesh animation, in file order
};

struct aseModel_s {
	fileTime_t timeStamp = 0;
	kaList<aseMaterial_t *> materials;
	kaList<aseObject_t *> objects;
};

// Reads the whole file (a view when the file system lends one); none when it
// cannot be read or is empty.
aseModel_s *ASE_Load(const char *fileName);
// Parses exactly length bytes (no NUL needed after them). Verbose prints the
// progress lines; fileName only names the text in messages.
aseModel_s *ASE_Parse(const char *buffer, int length, bool verbose, const char *fileName = "(memory)");
// Null is ignored.
void ASE_Free(aseModel_s *model);
