// The Maya ASCII reader: the small part of the text scene format that holds
// static meshes, their transform hierarchy and their texture files, read into
// plain records with every mesh already moved into model space. The static
// model converts the result into surfaces and frees it with MA_Free.
//
// Malformed input ends the parse with a kaException; MA_Load turns it into a
// warning and no model. The reader keeps its state in one static record: one
// file is parsed at a time, on the main thread.
#pragma once

#include "kalib/containers/HashTable.h"
#include "kalib/containers/List.h"
#include "kalib/math/Vector.h"
#include "kalib/services/File.h"

const int MA_MAX_NAME = 128;
const int MA_MAX_PATH = 1024;

struct maFace_t {
	int edge[3];          // edges as the file numbers them: -e stands for edge e - 1 walked backwards
	int vertexNum[3];
	int tVertexNum[3];    // into tvertexes
	int vertexColors[3];  // into colors, -1 for none
	kaVec3 vertexNormals[3];
};

// Every array comes from Mem_Alloc and holds its count of entries.
struct maMesh_t {
	struct maTransform_s *transform;  // the mesh node's parent, null when none
	int numVertexes;
	kaVec3 *vertexes;
	int numVertTransforms;
	kaVec4 *vertTransforms;  // x, y, z offset; w the vertex index
	int nextVertTransformIndex;
	int numTVertexes;
	kaVec2 *tvertexes;
	int numEdges;
	kaVec3 *edges;  // first vertex, second vertex, smooth (exactly 1)
	int numColors;
	byte *colors;  // 4 bytes a colour
	int numFaces;
	maFace_t *faces;
	int numNormals;
	kaVec3 *normals;
	bool normalsParsed;
	int nextNormal;
};

struct maObject_t {
	char name[MA_MAX_NAME];
	int materialRef;  // into the model's materials, -1 for none
	char materialName[MA_MAX_NAME];  // the shading node connected to the mesh
	maMesh_t mesh;
};

struct maTransform_s {
	kaVec3 translate;
	kaVec3 rotate;  // degrees
	kaVec3 scale;
	maTransform_s *parent;
};

struct maFileNode_t {
	char name[MA_MAX_NAME];
	char path[MA_MAX_PATH];
};

struct maMaterialNode_s {
	char name[MA_MAX_NAME];
	maMaterialNode_s *child;  // the node whose colour output feeds this one
	maFileNode_t *file;       // the file node whose colour output feeds this one
};

struct maMaterial_t {
	char name[MA_MAX_PATH];  // the texture, relative to the game directories
	float uOffset, vOffset;
	float uTiling, vTiling;
	float angle;
};

struct maModel_s {
	maModel_s();

	fileTime_t timeStamp;
	kaList<maMaterial_t *> materials;
	kaList<maObject_t *> objects;
	kaHashTable<maTransform_s *> transforms;
	kaHashTable<maFileNode_t *> fileNodes;
	kaHashTable<maMaterialNode_s *> materialNodes;
	// Every node record made, also those whose name a later node took over in
	// the tables above: the model owns them all.
	kaList<maTransform_s *> allTransforms;
	kaList<maFileNode_t *> allFileNodes;
	kaList<maMaterialNode_s *> allMaterialNodes;
};

// Reads the whole file (a view when the file system lends one); null when it
// cannot be read, is empty or is malformed (with a warning).
maModel_s *MA_Load(const char *fileName);
// Parses length bytes; fileName names the text in messages. Throws kaException,
// after freeing what it had built.
maModel_s *MA_Parse(const char *buffer, int length, const char *fileName, bool verbose);
// Null is ignored.
void MA_Free(maModel_s *model);
