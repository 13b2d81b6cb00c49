// The ASE reader. The text is read as tokens separated by control characters
// and spaces; braced blocks are walked by counting braces and every token
// inside one, at any depth, goes to the block's key handler, which reads the
// key's values itself.
#include "renderer/models/Model_ase.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kalib/Heap.h"
#include "kalib/Str.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"

namespace {

const int ASE_MAX_TOKEN = 1024;
// No list entry is written in fewer bytes than this (a key of ten or more
// characters and four values), so the entries the lists of one file declare
// together never need more than its length / this; more is refused before
// anything is allocated.
const int ASE_MIN_ENTRY_TEXT = 16;

struct aseParser_t {
	const char *buffer;
	int curpos;
	int len;
	char token[ASE_MAX_TOKEN];
	bool verbose;

	aseModel_s *model;
	aseObject_t *currentObject;
	aseMesh_t *currentMesh;
	aseMaterial_t *currentMaterial;
	int currentFace;
	int currentVertex;

	const char *fileName;
	int tokenStart;     // where the last token began, for the line in messages
	bool tokenEndedLine;  // the last token was ended by a line break
	int entryBudget;    // list entries the rest of the file could still hold
	// The base mesh and the frame whose texture faces were read last: only the
	// current object's base mesh or the current frame can be current again.
	const aseMesh_t *texturedBase;
	const aseMesh_t *texturedFrame;
};

aseParser_t ase;

typedef void (*aseKeyHandler_t)(const char *token);

int ASE_Line() {
	int line = 1;
	for (int i = 0; i < ase.tokenStart && i < ase.len; i++) {
		line += ase.buffer[i] == '\n';
	}
	return line;
}

[[noreturn]] void ASE_Error(const char *fmt, ...) KA_PRINTF_LIKE(1, 2);
void ASE_Error(const char *fmt, ...) {
	char text[1024];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	kaLib::Error(CAUSE_BAD_FORMAT, "file %s, line %d: %s", ase.fileName, ASE_Line(), text);
	throw kaException(text);  // not reached: Error does not return
}

bool ASE_IsSpace(char c) {
	return static_cast<unsigned char>(c) <= 32;
}

bool ASE_IsLineEnd(char c) {
	return c == '\r' || c == '\n';
}

// The next token, or with restOfLine everything up to the line's end; the
// character that ends it is consumed. False at the end of the text, the last
// token's text then stays.
bool ASE_GetToken(bool restOfLine) {
	while (ase.curpos < ase.len && ASE_IsSpace(ase.buffer[ase.curpos])) {
		ase.curpos++;
	}
	if (ase.curpos >= ase.len) {
		return false;
	}
	ase.tokenStart = ase.curpos;
	ase.tokenEndedLine = false;
	int n = 0;
	while (ase.curpos < ase.len) {
		const char c = ase.buffer[ase.curpos++];
		if (restOfLine ? ASE_IsLineEnd(c) : ASE_IsSpace(c)) {
			ase.tokenEndedLine = ASE_IsLineEnd(c);
			break;
		}
		// A longer token keeps its first characters; the rest is passed over.
		if (n < ASE_MAX_TOKEN - 1) {
			ase.token[n++] = c;
		}
	}
	ase.token[n] = '\0';
	return true;
}

// Passes over what is left of the line the last token stood on; when that
// token ended its line already, nothing (the next line is not swallowed).
void ASE_SkipRestOfLine() {
	if (ase.tokenEndedLine) {
		return;
	}
	while (ase.curpos < ase.len && !ASE_IsLineEnd(ase.buffer[ase.curpos])) {
		ase.curpos++;
	}
	if (ase.curpos < ase.len) {
		ase.curpos++;
	}
	ase.tokenEndedLine = true;
}

int ASE_TokenInt() {
	const long value = strtol(ase.token, nullptr, 10);
	return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

float ASE_TokenFloat() {
	const double value = atof(ase.token);
	return value > FLT_MAX ? HUGE_VALF : value < -FLT_MAX ? -HUGE_VALF : float(value);
}

int ASE_ReadInt() {
	ASE_GetToken(false);
	return ASE_TokenInt();
}

float ASE_ReadFloat() {
	ASE_GetToken(false);
	return ASE_TokenFloat();
}

void ASE_SkipToken() {
	ASE_GetToken(false);
}

kaVec3 ASE_ReadVec3() {
	kaVec3 v;
	v.x = ASE_ReadFloat();
	v.y = ASE_ReadFloat();
	v.z = ASE_ReadFloat();
	return v;
}

void ASE_Verbose(const char *fmt, ...) KA_PRINTF_LIKE(1, 2);
void ASE_Verbose(const char *fmt, ...) {
	if (!ase.verbose) {
		return;
	}
	char text[ASE_MAX_TOKEN + 64];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	common->Printf("%s", text);
}

bool ASE_Is(const char *token, const char *key) {
	return strcmp(token, key) == 0;
}

// Reads a braced block: the first "{" opens it, the "}" that brings the count
// back to 0 closes it, every other token goes to the handler (none: skipped).
// A block left open ends with the text.
void ASE_ParseBracedSection(aseKeyHandler_t handler) {
	int indent = 0;
	while (ASE_GetToken(false)) {
		if (ASE_Is(ase.token, "{")) {
			indent++;
		} else if (ASE_Is(ase.token, "}")) {
			if (indent == 0) {
				ASE_Error("Unexpected '}'");
			}
			if (--indent == 0) {
				return;
			}
		} else if (handler) {
			handler(ase.token);
		}
	}
}

// ------------------------------------------------------------ meshes

template <typename T>
T *ASE_AllocList(T *old, int count, const char *listName) {
	if (count > ase.entryBudget || count > INT_MAX / int(sizeof(T))) {
		ASE_Error("%s of %d entries is longer than the file", listName, count);
	}
	ase.entryBudget -= count;
	// A second list of the same kind replaces the first.
	Mem_Free(old);
	return static_cast<T *>(Mem_ClearedAlloc(count * int(sizeof(T))));
}

// A count may not change once its list is allocated (the list is as long as
// the count says), nor once the face list named by indexedBy was checked
// against it.
int ASE_ReadCount(const char *key, const void *list, int current, const char *indexedBy = nullptr) {
	const int count = ASE_ReadInt();
	if (count < 0) {
		ASE_Error("%s out of range: %d", key, count);
	}
	if (count != current && list) {
		ASE_Error("%s changed after its list", key);
	}
	if (count != current && indexedBy) {
		ASE_Error("%s changed after %s", key, indexedBy);
	}
	return count;
}

// Channel x 255 as an unsigned integer, low 8 bits; negative (or not a
// number) gives 0, beyond the unsigned range all ones.
byte ASE_ColorByte(float channel) {
	const float scaled = channel * 255.0f;
	if (!(scaled > 0.0f)) {
		return 0;
	}
	if (scaled >= 4294967296.0f) {
		return 255;
	}
	return byte(static_cast<unsigned int>(scaled) & 255);
}

// n by rows 0 to 2 of the mesh's transform, at unit length.
kaVec3 ASE_TurnNormal(const kaVec3 &n) {
	const kaVec3 *row = ase.currentMesh->transform;
	kaVec3 turned = n.x * row[0] + n.y * row[1] + n.z * row[2];
	turned.NormalizeFast();
	return turned;
}

void ASE_KeyMESH_VERTEX_LIST(const char *token) {
	aseMesh_t *pMesh = ase.currentMesh;
	if (!ASE_Is(token, "*MESH_VERTEX")) {
		ASE_Error("Unknown token '%s' while parsing MESH_VERTEX_LIST", token);
	}
	if (ase.currentVertex >= pMesh->numVertexes) {
		ASE_Error("ase.currentVertex >= pMesh->numVertexes");
	}
	ASE_SkipToken();
	pMesh->vertexes[ase.currentVertex++] = ASE_ReadVec3();
}

void ASE_KeyMESH_TVERTLIST(const char *token) {
	aseMesh_t *pMesh = ase.currentMesh;
	if (!ASE_Is(token, "*MESH_TVERT")) {
		ASE_Error("Unknown token '%s' while parsing MESH_TVERTLIST", token);
	}
	if (ase.currentVertex >= pMesh->numTVertexes) {
		ASE_Error("ase.currentVertex > pMesh->numTVertexes");
	}
	ASE_SkipToken();
	const float u = ASE_ReadFloat();
	const float v = ASE_ReadFloat();
	ASE_SkipToken();
	pMesh->tvertexes[ase.currentVertex++] = kaVec2(u, 1.0f - v);
}

void ASE_KeyMESH_CVERTLIST(const char *token) {
	aseMesh_t *pMesh = ase.currentMesh;
	if (!ASE_Is(token, "*MESH_VERTCOL")) {
		ASE_Error("Unknown token '%s' while parsing MESH_CVERTLIST", token);
	}
	if (ase.currentVertex >= pMesh->numCVertexes) {
		ASE_Error("ase.currentVertex > pMesh->numCVertexes");
	}
	ASE_SkipToken();
	pMesh->cvertexes[ase.currentVertex++] = ASE_ReadVec3();
	pMesh->colorsParsed = true;
}

// The face the next entry of a face-indexed list fills.
aseFace_t &ASE_NextFace() {
	aseMesh_t *pMesh = ase.currentMesh;
	if (ase.currentFace >= pMesh->numFaces) {
		ASE_Error("ase.currentFace >= pMesh->numFaces");
	}
	return pMesh->faces[ase.currentFace++];
}

// Three indexes into a list of count entries, stored as first, third, second.
void ASE_ReadCorners(int out[3], int count, const char *what) {
	int index[3];
	for (int i = 0; i < 3; i++) {
		index[i] = ASE_ReadInt();
		if (index[i] < 0 || index[i] >= count) {
			ASE_Error("%s index out of range: %i", what, index[i]);
		}
	}
	out[0] = index[0];
	out[1] = index[2];
	out[2] = index[1];
}

void ASE_KeyMESH_FACE_LIST(const char *token) {
	if (!ASE_Is(token, "*MESH_FACE")) {
		ASE_Error("Unknown token '%s' while parsing MESH_FACE_LIST", token);
	}
	aseFace_t &face = ASE_NextFace();
	const int count = ase.currentMesh->numVertexes;
	int index[3];
	ASE_SkipToken();  // face number
	for (int i = 0; i < 3; i++) {
		ASE_SkipToken();  // "A:", "B:", "C:"
		index[i] = ASE_ReadInt();
		if (index[i] < 0 || index[i] >= count) {
			ASE_Error("MESH_FACE vertex index out of range: %i", index[i]);
		}
	}
	face.vertexNum[0] = index[0];
	face.vertexNum[1] = index[2];
	face.vertexNum[2] = index[1];
	ASE_SkipRestOfLine();  // edge flags, smoothing group, material id
}

void ASE_KeyMESH_TFACELIST(const char *token) {
	if (!ASE_Is(token, "*MESH_TFACE")) {
		ASE_Error("Unknown token '%s' in MESH_TFACE", token);
	}
	aseFace_t &face = ASE_NextFace();
	ASE_SkipToken();
	ASE_ReadCorners(face.tVertexNum, ase.currentMesh->numTVertexes, "MESH_TFACE texture vertex");
}

void ASE_KeyMESH_CFACELIST(const char *token) {
	if (!ASE_Is(token, "*MESH_CFACE")) {
		ASE_Error("Unknown token '%s' in MESH_CFACE", token);
	}
	aseMesh_t *pMesh = ase.currentMesh;
	aseFace_t &face = ASE_NextFace();
	ASE_SkipToken();
	int corner[3];
	ASE_ReadCorners(corner, pMesh->cvertexes ? pMesh->numCVertexes : 0, "MESH_CFACE colour vertex");
	for (int i = 0; i < 3; i++) {
		const kaVec3 &color = pMesh->cvertexes[corner[i]];
		face.vertexColors[i][0] = ASE_ColorByte(color.x);
		face.vertexColors[i][1] = ASE_ColorByte(color.y);
		face.vertexColors[i][2] = ASE_ColorByte(color.z);
	}
}

// Normals can only be stored into a face list that exists.
void ASE_NeedFaces() {
	if (!ase.currentMesh->faces) {
		ASE_Error("*MESH_NORMALS before *MESH_FACE_LIST");
	}
}

void ASE_FaceNormal() {
	aseMesh_t *pMesh = ase.currentMesh;
	const int f = ASE_ReadInt();
	if (f < 0 || f >= pMesh->numFaces) {
		ASE_Error("MESH_NORMALS face index out of range: %i", f);
	}
	if (f != ase.currentFace) {
		ASE_Error("MESH_NORMALS face index != currentFace");
	}
	ASE_NeedFaces();
	pMesh->faces[f].faceNormal = ASE_TurnNormal(ASE_ReadVec3());
	ase.currentFace++;
}

void ASE_VertexNormal() {
	aseMesh_t *pMesh = ase.currentMesh;
	const int v = ASE_ReadInt();
	if (v < 0 || v >= pMesh->numVertexes) {
		ASE_Error("MESH_NORMALS vertex index out of range: %i", v);
	}
	ASE_NeedFaces();
	if (ase.currentFace < 1) {
		ASE_Error("MESH_NORMALS vertex normal before a face normal");
	}
	aseFace_t &face = pMesh->faces[ase.currentFace - 1];
	for (int corner = 0; corner < 3; corner++) {
		if (face.vertexNum[corner] == v) {
			face.vertexNormals[corner] = ASE_TurnNormal(ASE_ReadVec3());
			return;
		}
	}
	ASE_Error("MESH_NORMALS vertex index doesn't match face");
}

void ASE_KeyMESH_NORMALS(const char *token) {
	ase.currentMesh->normalsParsed = true;
	if (ASE_Is(token, "*MESH_FACENORMAL")) {
		ASE_FaceNormal();
	} else if (ASE_Is(token, "*MESH_VERTEXNORMAL")) {
		ASE_VertexNormal();
	}
}

// Whether texture faces of the mesh were read (and checked against its
// texture-vertex count).
bool ASE_Textured(const aseMesh_t *pMesh) {
	return pMesh == ase.texturedBase || pMesh == ase.texturedFrame;
}

// The counts, which the lists after them rely on.
bool ASE_MeshCount(const char *token) {
	aseMesh_t *pMesh = ase.currentMesh;
	if (ASE_Is(token, "*TIMEVALUE")) {
		pMesh->timeValue = ASE_ReadInt();
		ASE_Verbose(".....timevalue: %d\n", pMesh->timeValue);
	} else if (ASE_Is(token, "*MESH_NUMVERTEX")) {
		pMesh->numVertexes = ASE_ReadCount("MESH_NUMVERTEX", pMesh->vertexes, pMesh->numVertexes,
			pMesh->faces ? "MESH_FACE_LIST" : nullptr);
		ASE_Verbose(".....num vertexes: %d\n", pMesh->numVertexes);
	} else if (ASE_Is(token, "*MESH_NUMTVERTEX")) {
		pMesh->numTVertexes = ASE_ReadCount("MESH_NUMTVERTEX", pMesh->tvertexes, pMesh->numTVertexes,
			ASE_Textured(pMesh) ? "MESH_TFACELIST" : nullptr);
		ASE_Verbose(".....num tvertexes: %d\n", pMesh->numTVertexes);
	} else if (ASE_Is(token, "*MESH_NUMCVERTEX")) {
		pMesh->numCVertexes = ASE_ReadCount("MESH_NUMCVERTEX", pMesh->cvertexes, pMesh->numCVertexes);
		ASE_Verbose(".....num cvertexes: %d\n", pMesh->numCVertexes);
	} else if (ASE_Is(token, "*MESH_NUMFACES")) {
		pMesh->numFaces = ASE_ReadCount("MESH_NUMFACES", pMesh->faces, pMesh->numFaces);
		ASE_Verbose(".....num faces: %d\n", pMesh->numFaces);
	} else if (ASE_Is(token, "*MESH_NUMTVFACES")) {
		pMesh->numTVFaces = ASE_ReadInt();
		ASE_Verbose(".....num tvfaces: %d\n", pMesh->numTVFaces);
		if (pMesh->numTVFaces != pMesh->numFaces) {
			ASE_Error("MESH_NUMTVFACES != MESH_NUMFACES");
		}
	} else if (ASE_Is(token, "*MESH_NUMCVFACES")) {
		pMesh->numCVFaces = ASE_ReadInt();
		ASE_Verbose(".....num cvfaces: %d\n", pMesh->numCVFaces);
		if (pMesh->numCVFaces != pMesh->numFaces) {
			ASE_Error("MESH_NUMCVFACES != MESH_NUMFACES");
		}
	} else {
		return false;
	}
	return true;
}

// The lists of vertexes, texture vertexes and colours, and the face lists.
void ASE_MeshList(const char *token) {
	aseMesh_t *pMesh = ase.currentMesh;
	if (ASE_Is(token, "*MESH_VERTEX_LIST")) {
		ASE_Verbose(".....parsing MESH_VERTEX_LIST\n");
		pMesh->vertexes = ASE_AllocList(pMesh->vertexes, pMesh->numVertexes, "MESH_VERTEX_LIST");
		ase.currentVertex = 0;
		ASE_ParseBracedSection(ASE_KeyMESH_VERTEX_LIST);
	} else if (ASE_Is(token, "*MESH_TVERTLIST")) {
		ASE_Verbose(".....parsing MESH_TVERTLIST\n");
		pMesh->tvertexes = ASE_AllocList(pMesh->tvertexes, pMesh->numTVertexes, "MESH_TVERTLIST");
		ase.currentVertex = 0;
		ASE_ParseBracedSection(ASE_KeyMESH_TVERTLIST);
	} else if (ASE_Is(token, "*MESH_CVERTLIST")) {
		ASE_Verbose(".....parsing MESH_CVERTLIST\n");
		pMesh->cvertexes = ASE_AllocList(pMesh->cvertexes, pMesh->numCVertexes, "MESH_CVERTLIST");
		ase.currentVertex = 0;
		ASE_ParseBracedSection(ASE_KeyMESH_CVERTLIST);
	} else if (ASE_Is(token, "*MESH_FACE_LIST")) {
		ASE_Verbose(".....parsing MESH_FACE_LIST\n");
		pMesh->faces = ASE_AllocList(pMesh->faces, pMesh->numFaces, "MESH_FACE_LIST");
		for (int i = 0; i < pMesh->numFaces; i++) {
			memset(pMesh->faces[i].vertexColors, 255, sizeof(pMesh->faces[i].vertexColors));  // white, opaque
		}
		ase.currentFace = 0;
		ASE_ParseBracedSection(ASE_KeyMESH_FACE_LIST);
	} else if (ASE_Is(token, "*MESH_TFACELIST")) {
		ASE_Verbose(".....parsing MESH_TFACE_LIST\n");
		if (!pMesh->faces) {
			ASE_Error("*MESH_TFACELIST before *MESH_FACE_LIST");
		}
		ase.currentFace = 0;
		(pMesh == &ase.currentObject->mesh ? ase.texturedBase : ase.texturedFrame) = pMesh;
		ASE_ParseBracedSection(ASE_KeyMESH_TFACELIST);
	} else if (ASE_Is(token, "*MESH_CFACELIST")) {
		ASE_Verbose(".....parsing MESH_CFACE_LIST\n");
		if (!pMesh->faces) {
			ASE_Error("*MESH_CFACELIST before *MESH_FACE_LIST");
		}
		ase.currentFace = 0;
		ASE_ParseBracedSection(ASE_KeyMESH_CFACELIST);
	} else if (ASE_Is(token, "*MESH_NORMALS")) {
		ASE_Verbose(".....parsing MESH_NORMALS\n");
		if (!pMesh->faces) {
			common->Warning("file %s, line %d: *MESH_NORMALS before *MESH_FACE_LIST", ase.fileName, ASE_Line());
		}
		ase.currentFace = 0;
		ASE_ParseBracedSection(ASE_KeyMESH_NORMALS);
	}
}

void ASE_KeyMESH(const char *token) {
	if (!ASE_MeshCount(token)) {
		ASE_MeshList(token);
	}
}

// The current mesh's braced block. A count whose list never came is dropped,
// so that every count is the length of an array.
void ASE_ParseMesh() {
	ASE_ParseBracedSection(ASE_KeyMESH);
	aseMesh_t *pMesh = ase.currentMesh;
	if (!pMesh->vertexes) {
		pMesh->numVertexes = 0;
	}
	if (!pMesh->tvertexes) {
		pMesh->numTVertexes = 0;
	}
	if (!pMesh->cvertexes) {
		pMesh->numCVertexes = 0;
	}
	if (!pMesh->faces) {
		pMesh->numFaces = 0;
	}
}

// ------------------------------------------------------------ objects

void ASE_KeyNODE_TM(const char *token) {
	static const char *const rows[4] = { "*TM_ROW0", "*TM_ROW1", "*TM_ROW2", "*TM_ROW3" };
	for (int i = 0; i < 4; i++) {
		if (ASE_Is(token, rows[i])) {
			ase.currentObject->mesh.transform[i] = ASE_ReadVec3();
			return;
		}
	}
}

void ASE_KeyMESH_ANIMATION(const char *token) {
	if (!ASE_Is(token, "*MESH")) {
		ASE_Error("Unknown token '%s' while parsing MESH_ANIMATION", token);
	}
	aseMesh_t *frame = new aseMesh_t();
	ase.currentObject->frames.Append(frame);
	ase.currentMesh = frame;
	ASE_Verbose("...found MESH\n");
	ASE_ParseMesh();
}

void ASE_KeyGEOMOBJECT(const char *token) {
	aseObject_t *object = ase.currentObject;
	if (ASE_Is(token, "*NODE_NAME")) {
		ASE_GetToken(true);
		kaStr::Copynz(object->name, ase.token, sizeof(object->name));
		ASE_Verbose(" %s\n", ase.token);
	} else if (ASE_Is(token, "*NODE_PARENT")) {
		ASE_SkipRestOfLine();
	} else if (ASE_Is(token, "*NODE_TM") || ASE_Is(token, "*TM_ANIMATION")) {
		ASE_ParseBracedSection(ASE_KeyNODE_TM);
	} else if (ASE_Is(token, "*MESH")) {
		ase.currentMesh = &object->mesh;
		ASE_ParseMesh();
	} else if (ASE_Is(token, "*MATERIAL_REF")) {
		object->materialRef = ASE_ReadInt();
	} else if (ASE_Is(token, "*MESH_ANIMATION")) {
		ASE_Verbose("..found MESH_ANIMATION\n");
		ASE_ParseBracedSection(ASE_KeyMESH_ANIMATION);
	} else if (ASE_Is(token, "*PROP_MOTIONBLUR") || ASE_Is(token, "*PROP_CASTSHADOW") ||
		ASE_Is(token, "*PROP_RECVSHADOW")) {
		ASE_SkipToken();
	}
}

void ASE_ParseGeomObject() {
	ASE_Verbose("GEOMOBJECT");
	aseObject_t *object = new aseObject_t();
	object->frames.Resize(32, 32);
	ase.model->objects.Append(object);
	ase.currentObject = object;
	ASE_ParseBracedSection(ASE_KeyGEOMOBJECT);
}

void ASE_KeyGROUP(const char *token) {
	if (ASE_Is(token, "*GEOMOBJECT")) {
		ASE_ParseGeomObject();
	}
}

// ------------------------------------------------------------ materials

void ASE_KeyMAP_DIFFUSE(const char *token) {
	aseMaterial_t *material = ase.model->materials[ase.model->materials.Num() - 1];
	if (ASE_Is(token, "*BITMAP")) {
		ASE_GetToken(false);
		// The path stands in double quotes; a token does not, so the text
		// runs from after the opening quote to the closing one or the end.
		kaStr path(ase.token[0] ? ase.token + 1 : "");
		const int quote = path.Find('"');
		if (quote >= 0) {
			path.CapLength(quote);
		}
		path.BackSlashesToSlashes();
		kaStr::Copynz(ase.currentMaterial->name, fileSystem->OSPathToRelativePath(path.c_str()),
			sizeof(ase.currentMaterial->name));
	} else if (ASE_Is(token, "*UVW_U_OFFSET")) {
		material->uOffset = ASE_ReadFloat();
	} else if (ASE_Is(token, "*UVW_V_OFFSET")) {
		material->vOffset = ASE_ReadFloat();
	} else if (ASE_Is(token, "*UVW_U_TILING")) {
		material->uTiling = ASE_ReadFloat();
	} else if (ASE_Is(token, "*UVW_V_TILING")) {
		material->vTiling = ASE_ReadFloat();
	} else if (ASE_Is(token, "*UVW_ANGLE")) {
		material->angle = ASE_ReadFloat();
	}
}

void ASE_KeyMATERIAL(const char *token) {
	if (ASE_Is(token, "*MAP_DIFFUSE")) {
		ASE_ParseBracedSection(ASE_KeyMAP_DIFFUSE);
	}
}

void ASE_KeyMATERIAL_LIST(const char *token) {
	if (ASE_Is(token, "*MATERIAL_COUNT")) {
		ASE_GetToken(false);
		ASE_Verbose("..num materials: %s\n", ase.token);
	} else if (ASE_Is(token, "*MATERIAL")) {
		ASE_Verbose("..material %d\n", ase.model->materials.Num());
		aseMaterial_t *material = new aseMaterial_t();
		material->uTiling = 1.0f;
		material->vTiling = 1.0f;
		ase.model->materials.Append(material);
		ase.currentMaterial = material;
		ASE_ParseBracedSection(ASE_KeyMATERIAL);
	}
}

// ------------------------------------------------------------ the file

void ASE_ParseTopLevel() {
	while (ASE_GetToken(false)) {
		const char *token = ase.token;
		if (ASE_Is(token, "*3DSMAX_ASCIIEXPORT") || ASE_Is(token, "*COMMENT")) {
			ASE_SkipRestOfLine();
		} else if (ASE_Is(token, "*SCENE") || ASE_Is(token, "*SHAPEOBJECT") || ASE_Is(token, "*CAMERAOBJECT")) {
			ASE_ParseBracedSection(nullptr);
		} else if (ASE_Is(token, "*GROUP")) {
			ASE_SkipToken();
			ASE_ParseBracedSection(ASE_KeyGROUP);
		} else if (ASE_Is(token, "*MATERIAL_LIST")) {
			ASE_Verbose("MATERIAL_LIST\n");
			ASE_ParseBracedSection(ASE_KeyMATERIAL_LIST);
		} else if (ASE_Is(token, "*GEOMOBJECT")) {
			ASE_ParseGeomObject();
		} else {
			common->Printf("Unknown token '%s'\n", token);
		}
	}
}

void ASE_FreeMesh(aseMesh_t &mesh) {
	Mem_Free(mesh.vertexes);
	Mem_Free(mesh.tvertexes);
	Mem_Free(mesh.cvertexes);
	Mem_Free(mesh.faces);
}

// Parses from a file system buffer or view and releases it, also when the
// parse fails.
template <typename Release>
aseModel_s *ASE_ParseAndRelease(const void *data, int length, fileTime_t timeStamp, const char *fileName,
	Release release) {
	aseModel_s *model;
	try {
		model = ASE_Parse(static_cast<const char *>(data), length, false, fileName);
	} catch (...) {
		release();
		throw;
	}
	model->timeStamp = timeStamp;
	release();
	return model;
}

}  // namespace

aseModel_s *ASE_Parse(const char *buffer, int length, bool verbose, const char *fileName) {
	ase = aseParser_t();
	ase.buffer = buffer;
	ase.len = buffer && length > 0 ? length : 0;
	ase.verbose = verbose;
	ase.fileName = fileName ? fileName : "";
	ase.entryBudget = ase.len / ASE_MIN_ENTRY_TEXT;
	ase.model = new aseModel_s();
	ase.model->materials.Resize(32, 32);
	ase.model->objects.Resize(32, 32);
	aseModel_s *model = ase.model;
	try {
		ASE_ParseTopLevel();
	} catch (...) {
		ase = aseParser_t();
		ASE_Free(model);
		throw;
	}
	ase = aseParser_t();
	return model;
}

aseModel_s *ASE_Load(const char *fileName) {
	int length = 0;
	fileTime_t timeStamp = 0;
	const void *view = fileSystem->GetFileView(fileName, &length, &timeStamp);
	if (view) {
		if (length <= 0) {
			fileSystem->ReleaseFileView(view);
			return nullptr;
		}
		return ASE_ParseAndRelease(view, length, timeStamp, fileName,
			[view] { fileSystem->ReleaseFileView(view); });
	}
	void *buffer = nullptr;
	length = fileSystem->ReadFile(fileName, &buffer, &timeStamp);
	if (length < 1 || !buffer) {
		if (buffer) {
			fileSystem->FreeFile(buffer);
		}
		return nullptr;
	}
	return ASE_ParseAndRelease(buffer, length, timeStamp, fileName, [buffer] { fileSystem->FreeFile(buffer); });
}

void ASE_Free(aseModel_s *model) {
	if (!model) {
		return;
	}
	for (int i = 0; i < model->objects.Num(); i++) {
		aseObject_t *object = model->objects[i];
		for (int j = 0; j < object->frames.Num(); j++) {
			ASE_FreeMesh(*object->frames[j]);
			delete object->frames[j];
		}
		object->frames.Clear();
		ASE_FreeMesh(object->mesh);
		delete object;
	}
	for (int i = 0; i < model->materials.Num(); i++) {
		delete model->materials[i];
	}
	model->materials.Clear();
	model->objects.Clear();
	delete model;
}
