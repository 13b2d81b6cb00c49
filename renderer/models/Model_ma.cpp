// The Maya ASCII reader. It knows the node types that describe static meshes
// ("transform", "mesh"), their texture files ("file") and the shading nodes
// between them, and the "connectAttr" command that links them; every other
// command, node and attribute is passed over token by token.
//
// File coordinates (x, y, z) become (x, -z, y); rotation and scale triples
// (x, z, y); texture coordinates (u, v) become (u, 1 - v).
#include "renderer/models/Model_ma.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "kalib/Heap.h"
#include "kalib/Parser.h"
#include "kalib/Str.h"
#include "kalib/math/Math.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"

namespace {

// Both strings stay empty when the command lacks the option, so callers test parent[0] to learn
// whether a parent was named.
struct maNodeHeader_t {
	char name[MA_MAX_NAME];
	char parent[MA_MAX_NAME];
};

struct maAttribHeader_t {
	char name[MA_MAX_NAME];  // the attribute text, such as .vt[0:7]
	int size;                // the count after "-s", 0 without one
};

// The reader's one state: the model being built and the mesh being filled.
struct maGlobal_t {
	bool verbose;
	maModel_s *model;
	// MA_ParseMesh sets this before it reads any attribute; the attribute parsers, the
	// shared-normal helpers and FinishMesh all rely on it.
	maObject_t *currentObject;
	const char *fileName;
	int length;  // of the text: no array can hold more entries than it has bytes
};
maGlobal_t maGlobal;

// Reads maGlobal.fileName, so MA_Parse has to fill the record before anything can fail. As it does
// not return, callers need no code after it: a failed check ends the whole parse, and MA_Parse
// frees the model on the way out.
[[noreturn]] void Fail(const char *what) {
	char text[kaException::MAX_ERROR_LEN];
	kaStr::snPrintf(text, sizeof(text), "Maya Loader '%s': %s", maGlobal.fileName, what);
	throw kaException(text, ERR_DROP, CAUSE_BAD_FORMAT);  // every failure is of the file's text
}

// Names go into fixed fields: a longer one is refused rather than cut, so
// that two long names cannot become one.
void CopyName(char *dest, const char *src, int size) {
	// The size includes the terminator: with MA_MAX_NAME at 128, a name of 127 characters fits and
	// one of 128 is refused.
	if (int(strlen(src)) >= size) {
		Fail("Name too long.");
	}
	strcpy(dest, src);
}

// Gives zeroed memory without running a constructor, so the record types must be valid when all
// their bytes are zero; null links and empty names rest on this. The result goes back through
// Mem_Free, not delete.
template <class T>
T *Alloc(int count) {
	// The negative test must come first, since the product with sizeof is unsigned. The last test
	// keeps the byte count within an int, which the multiplication below needs.
	if (count < 0 || count > maGlobal.length || (long long)count * sizeof(T) > 0x7fffffff) {
		Fail("Invalid size.");
	}
	// A count of 0 still allocates one entry, so the pointer is set and AllocOnce sees that the
	// array was made.
	return static_cast<T *>(Mem_ClearedAlloc((count ? count : 1) * int(sizeof(T))));
}

// Entries minIndex to maxIndex of an array of count entries.
void CheckRange(int minIndex, int maxIndex, int count) {
	// A range that runs backwards, such as 5 to 4, passes as empty because the reading loops then
	// do nothing. A negative start is refused even then.
	if (minIndex < 0 || (maxIndex >= minIndex && maxIndex >= count)) {
		Fail("Index out of range.");
	}
}

// A number stored as a float that names an entry; one beyond any int is none.
int EntryNumber(float f) {
	// Converting a float beyond the range of int is undefined in C++, so the bounds are tested
	// first. NaN fails both comparisons and also gives -1.
	return f >= -1e9f && f <= 1e9f ? int(f) : -1;
}

// Icmp returns 0 for equal text, so each negated test means a match regardless of case. These
// commands mark the end of the node being read.
bool IsNodeComplete(const kaToken &token) {
	return !token.Icmp("createNode") || !token.Icmp("connectAttr") || !token.Icmp("select");
}

// Moves to the node's next "setAttr"; false at the end of the node, whose
// ending token is left for the main loop, or of the text.
bool NextSetAttr(kaParser &parser) {
	// Skipping to the next command lets an attribute parser return early: values it left unread
	// are passed over here.
	kaToken token;
	while (parser.ReadToken(&token)) {
		if (IsNodeComplete(token)) {
			parser.UnreadToken(&token);
			return false;
		}
		if (!token.Icmp("setAttr")) {
			return true;
		}
	}
	return false;
}

// ------------------------------------------------------------ headers

void MA_ParseNodeHeader(kaParser &parser, maNodeHeader_t *header) {
	// Reads options up to the semicolon, with the dash and its letter as separate tokens. For
	// createNode mesh -n "boxShape" -p "box"; the name becomes boxShape and the parent box. Other
	// options are stepped over.
	memset(header, 0, sizeof(*header));
	kaToken token;
	while (parser.ReadToken(&token)) {
		if (token == ";") {
			break;
		}
		if (token != "-") {
			continue;
		}
		if (!parser.ReadToken(&token)) {
			break;
		}
		if (token == "n") {
			parser.ReadToken(&token);
			CopyName(header->name, token.c_str(), MA_MAX_NAME);
		} else if (token == "p") {
			parser.ReadToken(&token);
			CopyName(header->parent, token.c_str(), MA_MAX_NAME);
		}
	}
}

bool MA_ParseAttribHeader(kaParser &parser, maAttribHeader_t *header) {
	// For setAttr -s 8 ".vt[0:7]" this gives size 8 and name .vt[0:7], and leaves the parser at
	// the first value. A later piece of the same array usually has no -s and so gets size 0, which
	// AllocOnce then ignores.
	memset(header, 0, sizeof(*header));
	kaToken token;
	if (!parser.ReadToken(&token)) {
		return false;
	}
	if (token == "-") {
		kaToken next;
		if (parser.ReadToken(&next)) {
			if (next == "s") {
				header->size = parser.ParseInt();
				parser.ReadToken(&token);
			} else {
				parser.UnreadToken(&next);
			}
		}
	}
	CopyName(header->name, token.c_str(), MA_MAX_NAME);
	return true;
}

// The index range [min:max] or [min] of the attribute text, after skipString.
bool MA_ParseHeaderIndex(const maAttribHeader_t *header, int &minIndex, int &maxIndex, const char *headerType,
	const char *skipString) {
	// A second parser runs over the attribute text alone, leaving the scene parser at the values.
	// The text .vt[8:15] gives 8 and 15, and .pt[4] gives 4 and 4.
	kaParser parser;
	parser.LoadMemory(header->name, int(strlen(header->name)), headerType);
	// For .uvst[0].uvsp[0:249] the first bracket holds the number of the set; skipping past uvsp
	// first makes the range 0 to 249 instead of 0 to 0.
	if (skipString) {
		parser.SkipUntilString(skipString);
	}
	if (!parser.SkipUntilString("[")) {
		return false;
	}
	minIndex = parser.ParseInt();
	kaToken token;
	parser.ReadToken(&token);
	if (token == "]") {
		maxIndex = minIndex;
	} else {
		maxIndex = parser.ParseInt();
	}
	return true;
}

// An array is made at the first attribute of its kind, with that attribute's size.
template <class T>
void AllocOnce(T *&array, int &count, int size) {
	// The pointer, not the count, tells whether the array exists. A size given by a later
	// attribute is ignored, so the first one must announce the full count; ranges beyond it fail
	// in CheckRange.
	if (!array) {
		count = size;
		array = Alloc<T>(size);
	}
}

// The attribute's index range, which must lie within the array; false when
// the attribute gives none (its values are then not read).
bool IndexRange(const maAttribHeader_t *header, const char *headerType, const char *skipString, int count,
	int &minIndex, int &maxIndex) {
	if (!MA_ParseHeaderIndex(header, minIndex, maxIndex, headerType, skipString)) {
		return false;
	}
	CheckRange(minIndex, maxIndex, count);
	return true;
}

// Reads the second number into z and the third into y, so (1, 2, 3) becomes (1, 3, 2). No sign
// changes here, because scales must keep theirs: MA_ParseTransform negates the translation's y,
// and MA_ApplyTransformation handles the signs of the angles.
kaVec3 MA_ReadVec3(kaParser &parser) {
	if (!parser.SkipUntilString("double3")) {
		Fail("Invalid Vec3");
	}
	kaVec3 v;
	v.x = parser.ParseFloat();
	v.z = parser.ParseFloat();
	v.y = parser.ParseFloat();
	return v;
}

// An optional "-type" names the data type; the values follow it.
void SkipType(kaParser &parser, const char *typeName) {
	// Without a "-type" the tokens read here are values, so they are handed back for the caller to
	// parse, the later one first.
	kaToken dash, type;
	if (!parser.ReadToken(&dash)) {
		return;
	}
	if (dash == "-") {
		if (parser.ReadToken(&type)) {
			if (type == "type") {
				parser.SkipUntilString(typeName);
				return;
			}
			parser.UnreadToken(&type);
		}
	}
	parser.UnreadToken(&dash);
}

// ------------------------------------------------------------ node types

maTransform_s *NewTransform() {
	maTransform_s *t = Alloc<maTransform_s>(1);
	// The record joins the owning list at once, so MA_Free releases it if a later step of the
	// parse throws.
	maGlobal.model->allTransforms.Append(t);
	// The memory is zeroed, and a scale of zero would collapse every mesh below a transform that
	// has no .s attribute.
	t->scale.Set(1.0f, 1.0f, 1.0f);
	return t;
}

void MA_ParseTransform(kaParser &parser) {
	maTransform_s *transform = NewTransform();
	maNodeHeader_t header;
	MA_ParseNodeHeader(parser, &header);

	kaToken token;
	while (NextSetAttr(parser)) {
		parser.ReadToken(&token);
		if (!token.Icmp(".t")) {
			transform->translate = MA_ReadVec3(parser);
			// Completes the change of axes for a position: the file's (1, 2, 3) arrives as (1, 3,
			// 2) and ends as (1, -3, 2).
			transform->translate.y = -transform->translate.y;
		} else if (!token.Icmp(".r")) {
			transform->rotate = MA_ReadVec3(parser);
		} else if (!token.Icmp(".s")) {
			transform->scale = MA_ReadVec3(parser);
		} else {
			parser.SkipRestOfLine();
		}
	}

	if (header.parent[0]) {
		maTransform_s **parent;
		// A parent is found only if its node came earlier in the text; otherwise the link stays
		// null. Looking it up before this node enters the table also means a node cannot become
		// its own parent. Each link therefore leads to an older record, and the walk in
		// MA_ApplyTransformation must end.
		if (maGlobal.model->transforms.Get(header.parent, &parent)) {
			transform->parent = *parent;
		}
	}
	maGlobal.model->transforms.Set(header.name, transform);
}

void MA_ParseVertex(kaParser &parser, const maAttribHeader_t *header) {
	maMesh_t &mesh = maGlobal.currentObject->mesh;
	AllocOnce(mesh.vertexes, mesh.numVertexes, header->size);
	int minIndex, maxIndex;
	if (!IndexRange(header, "VertexHeader", nullptr, mesh.numVertexes, minIndex, maxIndex)) {
		return;
	}
	for (int i = minIndex; i <= maxIndex; i++) {
		// Three separate declarators are evaluated in order; as arguments of one call, the reads
		// could happen in any order.
		const float a = parser.ParseFloat(), b = parser.ParseFloat(), c = parser.ParseFloat();
		mesh.vertexes[i].Set(a, -c, b);
	}
}

void MA_ParseVertexTransforms(kaParser &parser, const maAttribHeader_t *header) {
	maMesh_t &mesh = maGlobal.currentObject->mesh;
	// An offset for a single vertex may come without "-s", so the array then gets room for one
	// entry.
	AllocOnce(mesh.vertTransforms, mesh.numVertTransforms, header->size > 0 ? header->size : 1);
	int minIndex, maxIndex;
	// The range names vertices, not entries of this array, so it is not checked against the array
	// here. Entries fill up in file order through nextVertTransformIndex, and FinishMesh checks
	// the vertex numbers once the mesh is complete.
	if (!MA_ParseHeaderIndex(header, minIndex, maxIndex, "VertexTransformHeader", nullptr)) {
		return;
	}
	SkipType(parser, "float3");
	for (int i = minIndex; i <= maxIndex; i++) {
		if (mesh.nextVertTransformIndex >= mesh.numVertTransforms) {
			Fail("Index out of range.");
		}
		const float a = parser.ParseFloat(), b = parser.ParseFloat(), c = parser.ParseFloat();
		// The vertex number travels in w as a float, which holds whole numbers exactly up to
		// 16777216.
		mesh.vertTransforms[mesh.nextVertTransformIndex++].Set(a, -c, b, float(i));
	}
}

void MA_ParseEdge(kaParser &parser, const maAttribHeader_t *header) {
	maMesh_t &mesh = maGlobal.currentObject->mesh;
	AllocOnce(mesh.edges, mesh.numEdges, header->size);
	int minIndex, maxIndex;
	if (!IndexRange(header, "EdgeHeader", nullptr, mesh.numEdges, minIndex, maxIndex)) {
		return;
	}
	for (int i = minIndex; i <= maxIndex; i++) {
		// The two vertex numbers are kept as floats beside the smooth flag; EntryNumber turns them
		// back into integers when they are used.
		mesh.edges[i].x = parser.ParseFloat();
		mesh.edges[i].y = parser.ParseFloat();
		mesh.edges[i].z = parser.ParseFloat();
	}
}

void MA_ParseNormal(kaParser &parser, const maAttribHeader_t *header) {
	maMesh_t &mesh = maGlobal.currentObject->mesh;
	AllocOnce(mesh.normals, mesh.numNormals, header->size);
	int minIndex, maxIndex;
	if (!IndexRange(header, "NormalHeader", nullptr, mesh.numNormals, minIndex, maxIndex)) {
		return;
	}
	SkipType(parser, "float3");
	for (int i = minIndex; i <= maxIndex; i++) {
		const float a = parser.ParseFloat(), b = parser.ParseFloat(), c = parser.ParseFloat();
		kaVec3 &n = mesh.normals[i];
		n.Set(a, -c, b);
		n *= kaMath::InvSqrt(n.LengthSqr());
	}
	// FinishMesh hands out the normals from entry 0 on. Without this flag it skips that step and
	// the corner normals stay zero.
	mesh.nextNormal = 0;
	mesh.normalsParsed = true;
}

// A colour channel of 0 to 1 as a byte; values beyond either end stay there.
byte ColorByte(float f) {
	const float scaled = f * 255.0f;
	// Written as a negated comparison so that NaN also gives 0; converting it to a byte would be
	// undefined. In the normal range the fraction is dropped: 0.5 gives 127.5, stored as 127.
	if (!(scaled > 0.0f)) {
		return 0;
	}
	return scaled >= 255.0f ? 255 : byte(scaled);
}

void MA_ParseColor(kaParser &parser, const maAttribHeader_t *header) {
	maMesh_t &mesh = maGlobal.currentObject->mesh;
	if (!mesh.colors) {
		mesh.numColors = header->size;
		// The count is in colours, so allocating 32-bit units gives each its four bytes and
		// applies the size check to the whole block.
		mesh.colors = reinterpret_cast<byte *>(Alloc<uint32_t>(header->size));  // 4 bytes a colour
	}
	int minIndex, maxIndex;
	if (!IndexRange(header, "ColorHeader", nullptr, mesh.numColors, minIndex, maxIndex)) {
		return;
	}
	for (int i = minIndex; i <= maxIndex; i++) {
		for (int c = 0; c < 4; c++) {
			mesh.colors[i * 4 + c] = ColorByte(parser.ParseFloat());
		}
	}
}

void MA_ParseTVert(kaParser &parser, const maAttribHeader_t *header) {
	maMesh_t &mesh = maGlobal.currentObject->mesh;
	// The set's name says nothing the reader keeps.
	if (strstr(header->name, "uvsn")) {
		parser.SkipRestOfLine();
		return;
	}
	AllocOnce(mesh.tvertexes, mesh.numTVertexes, header->size);
	int minIndex, maxIndex;
	if (!IndexRange(header, "TextureCoordHeader", "uvsp", mesh.numTVertexes, minIndex, maxIndex)) {
		return;
	}
	SkipType(parser, "float2");
	for (int i = minIndex; i <= maxIndex; i++) {
		const float u = parser.ParseFloat(), v = parser.ParseFloat();
		mesh.tvertexes[i].Set(u, 1.0f - v);
	}
}

void MA_ParseFace(kaParser &parser, const maAttribHeader_t *header) {
	maMesh_t &mesh = maGlobal.currentObject->mesh;
	AllocOnce(mesh.faces, mesh.numFaces, header->size);
	int minIndex, maxIndex;
	if (!MA_ParseHeaderIndex(header, minIndex, maxIndex, "FaceHeader", nullptr)) {
		return;
	}
	// Each "f" steps forward before it stores, so the counter starts one below the range. A range
	// starting at 0 starts it at -1, and a texture or colour record ahead of the first "f" then
	// fails in current().
	int face = minIndex - 1;
	auto current = [&]() -> maFace_t & {
		if (face < 0 || face >= mesh.numFaces) {
			Fail("Index out of range.");
		}
		return mesh.faces[face];
	};

	kaToken token;
	// Reads on through later setAttr commands to the end of the node, so faces split into
	// .fc[0:499] and .fc[500:599] simply keep counting: the first "f" of the second piece is face
	// 500. Once this loop has run, MA_ParseMesh finds no further attributes in the node.
	while (parser.ReadToken(&token)) {
		if (IsNodeComplete(token)) {
			parser.UnreadToken(&token);
			break;
		}
		if (!token.Icmp("f")) {
			if (parser.ParseInt() != 3) {
				Fail("Face is not a triangle.");
			}
			face++;
			maFace_t &f = current();
			for (int i = 0; i < 3; i++) {
				f.edge[i] = parser.ParseInt();
				// Marks the corner as having no colour until an "fc" record for this face replaces
				// it; the zeroed memory would otherwise mean colour 0.
				f.vertexColors[i] = -1;
			}
		} else if (!token.Icmp("mu") || !token.Icmp("mf")) {
			// A "mu" record has one more number ahead of its count than "mf"; it is read and
			// dropped.
			if (!token.Icmp("mu")) {
				parser.ParseInt();
			}
			if (parser.ParseInt() != 3) {
				Fail("Invalid texture coordinates.");
			}
			maFace_t &f = current();
			for (int i = 0; i < 3; i++) {
				f.tVertexNum[i] = parser.ParseInt();
			}
		} else if (!token.Icmp("fc")) {
			if (parser.ParseInt() != 3) {
				Fail("Invalid vertex color.");
			}
			maFace_t &f = current();
			for (int i = 0; i < 3; i++) {
				f.vertexColors[i] = parser.ParseInt();
			}
		}
	}
}

// ------------------------------------------------------------ meshes

// Whether the corner's vertex lies on one of the face's smooth edges.
bool MA_QuickIsVertShared(int faceIndex, int vertexIndex) {
	const maMesh_t &mesh = maGlobal.currentObject->mesh;
	const maFace_t &face = mesh.faces[faceIndex];
	const int vertexNum = face.vertexNum[vertexIndex];
	for (int i = 0; i < 3; i++) {
		// A backward edge e is stored as -e - 1 counted from zero: -1 means edge 0 and -5 means
		// edge 4.
		const int e = face.edge[i] < 0 ? -face.edge[i] - 1 : face.edge[i];
		const kaVec3 &edge = mesh.edges[e];
		if (edge.z == 1.0f && (EntryNumber(edge.x) == vertexNum || EntryNumber(edge.y) == vertexNum)) {
			return true;
		}
	}
	return false;
}

// The last earlier face that uses the corner's vertex, and its first corner that does.
bool MA_GetSharedFace(int faceIndex, int vertexIndex, int &sharedFace, int &sharedVert) {
	const maMesh_t &mesh = maGlobal.currentObject->mesh;
	const int vertexNum = mesh.faces[faceIndex].vertexNum[vertexIndex];
	// Searches backwards from the face before this one. FinishMesh assigns normals in face order,
	// so whatever is found here already has its own.
	for (int i = faceIndex - 1; i >= 0; i--) {
		for (int j = 0; j < 3; j++) {
			if (mesh.faces[i].vertexNum[j] == vertexNum) {
				sharedFace = i;
				sharedVert = j;
				return true;
			}
		}
	}
	return false;
}

// Turns the raw arrays into finished corners once all attributes of the node are read. The order
// of the steps matters: vertex numbers feed the search for shared normals, that search needs the
// file's corner order, and the winding is reversed after both.
void FinishMesh() {
	maMesh_t &mesh = maGlobal.currentObject->mesh;

	// Each corner starts its edge walked in the face's direction.
	for (int i = 0; i < mesh.numFaces; i++) {
		maFace_t &face = mesh.faces[i];
		for (int j = 0; j < 3; j++) {
			const int e = face.edge[j];
			const int index = e < 0 ? -e - 1 : e;
			if (index >= mesh.numEdges) {
				Fail("Invalid edge index.");
			}
			// With edge 4 joining vertices 7 and 9, a face that lists 4 starts this corner at 7,
			// while one that lists -5 walks the edge backwards and starts at 9.
			face.vertexNum[j] = EntryNumber(e < 0 ? mesh.edges[index].y : mesh.edges[index].x);
			const int color = face.vertexColors[j];
			if (color != -1 && color != -999 && (color < 0 || color >= mesh.numColors)) {
				Fail("Invalid vertex color.");
			}
		}
	}

	if (mesh.normalsParsed) {
		for (int i = 0; i < mesh.numFaces; i++) {
			for (int j = 0; j < 3; j++) {
				int sharedFace, sharedVert;
				// The file's normals are consumed one by one, and a corner on a smooth edge whose
				// vertex was seen before takes none. Two triangles joined by a smooth edge use
				// four: three for the first, and one for the second's remaining corner.
				if (i > 0 && MA_QuickIsVertShared(i, j) && MA_GetSharedFace(i, j, sharedFace, sharedVert)) {
					mesh.faces[i].vertexNormals[j] = mesh.faces[sharedFace].vertexNormals[sharedVert];
					continue;
				}
				if (mesh.nextNormal >= mesh.numNormals) {
					Fail("Invalid Normals Index.");
				}
				mesh.faces[i].vertexNormals[j] = mesh.normals[mesh.nextNormal++];
			}
		}
	}

	// The engine's winding runs the other way.
	for (int i = 0; i < mesh.numFaces; i++) {
		maFace_t &face = mesh.faces[i];
		// Corner 0 stays in place while 1 and 2 trade, turning (a, b, c) into (a, c, b). Every
		// per-corner array must be swapped alike, or normals, texture coordinates and colours
		// would land on the wrong vertex.
		std::swap(face.vertexNum[1], face.vertexNum[2]);
		std::swap(face.vertexNormals[1], face.vertexNormals[2]);
		std::swap(face.tVertexNum[1], face.tVertexNum[2]);
		std::swap(face.vertexColors[1], face.vertexColors[2]);
	}

	// The offsets are in the mesh's own space, so they are added before MA_ApplyTransformation
	// moves the vertices. A bad vertex number costs that one offset and a warning, not the model.
	for (int i = 0; i < mesh.nextVertTransformIndex; i++) {
		const kaVec4 &t = mesh.vertTransforms[i];
		const int v = EntryNumber(t.w);
		if (v < 0 || v >= mesh.numVertexes) {
			common->Warning(
				"Model %s tried to set an out-of-bounds vertex transform (%d, but max vert. index is %d)!",
				maGlobal.fileName, v, mesh.numVertexes - 1);
			continue;
		}
		mesh.vertexes[v] += t.ToVec3();
	}
}

void MA_ParseMesh(kaParser &parser) {
	maObject_t *object = Alloc<maObject_t>(1);
	maGlobal.model->objects.Append(object);
	maGlobal.currentObject = object;
	object->materialRef = -1;

	maNodeHeader_t header;
	MA_ParseNodeHeader(parser, &header);
	// Fits without a check, because both fields have MA_MAX_NAME bytes and CopyName has already
	// refused longer names.
	strcpy(object->name, header.name);
	if (header.parent[0]) {
		maTransform_s **parent;
		if (maGlobal.model->transforms.Get(header.parent, &parent)) {
			object->mesh.transform = *parent;
		}
	}

	kaToken token;
	while (NextSetAttr(parser)) {
		maAttribHeader_t attrib;
		if (!MA_ParseAttribHeader(parser, &attrib)) {
			break;
		}
		const char *text = attrib.name;
		// The tests look for a piece of text anywhere in the attribute, and the first match wins,
		// so the order counts if a new kind is added. Full names such as .uvst[0].uvsp[0:249]
		// reach their parser this way.
		if (strstr(text, ".vt")) {
			MA_ParseVertex(parser, &attrib);
		} else if (strstr(text, ".ed")) {
			MA_ParseEdge(parser, &attrib);
		} else if (strstr(text, ".pt")) {
			MA_ParseVertexTransforms(parser, &attrib);
		} else if (strstr(text, ".n")) {
			MA_ParseNormal(parser, &attrib);
		} else if (strstr(text, ".fc")) {
			MA_ParseFace(parser, &attrib);
		} else if (strstr(text, ".clr")) {
			MA_ParseColor(parser, &attrib);
		} else if (strstr(text, ".uvst")) {
			MA_ParseTVert(parser, &attrib);
		} else {
			parser.SkipRestOfLine();
		}
	}

	FinishMesh();
	if (maGlobal.verbose) {
		common->Printf("MESH %s - parent %s\n", header.name, header.parent);
		common->Printf("\tverts:%d\n", object->mesh.numVertexes);
		common->Printf("\tfaces:%d\n", object->mesh.numFaces);
	}
}

void MA_ParseFileNode(kaParser &parser) {
	maNodeHeader_t header;
	MA_ParseNodeHeader(parser, &header);
	kaToken token;
	while (NextSetAttr(parser)) {
		maAttribHeader_t attrib;
		if (!MA_ParseAttribHeader(parser, &attrib)) {
			break;
		}
		// The record is made when the path is found, so a file node without this attribute never
		// enters the table and cannot be linked to a material.
		if (!strstr(attrib.name, ".ftn")) {
			parser.SkipRestOfLine();
			continue;
		}
		parser.SkipUntilString("string");
		parser.ReadToken(&token);
		// The path may be wrapped in parentheses; the token after the opening one is then taken.
		if (token == "(") {
			parser.ReadToken(&token);
		}
		maFileNode_t *file = Alloc<maFileNode_t>(1);
		maGlobal.model->allFileNodes.Append(file);
		strcpy(file->name, header.name);
		CopyName(file->path, token.c_str(), MA_MAX_PATH);
		maGlobal.model->fileNodes.Set(file->name, file);
	}
}

void MA_ParseMaterialNode(kaParser &parser) {
	maNodeHeader_t header;
	MA_ParseNodeHeader(parser, &header);
	// Just the name is kept. The node's attributes are left to the main loop, which passes over
	// them, and its links arrive later through connectAttr.
	maMaterialNode_s *node = Alloc<maMaterialNode_s>(1);
	maGlobal.model->allMaterialNodes.Append(node);
	strcpy(node->name, header.name);
	maGlobal.model->materialNodes.Set(node->name, node);
}

void MA_ParseCreateNode(kaParser &parser) {
	kaToken type;
	if (!parser.ReadToken(&type)) {
		return;
	}
	if (!type.Icmp("transform")) {
		MA_ParseTransform(parser);
	} else if (!type.Icmp("mesh")) {
		MA_ParseMesh(parser);
	} else if (!type.Icmp("file")) {
		MA_ParseFileNode(parser);
	} else if (!type.Icmp("shadingEngine") || !type.Icmp("lambert") || !type.Icmp("phong") || !type.Icmp("blinn")) {
		MA_ParseMaterialNode(parser);
	}
}

// Splits node.attribute at its first dot.
void SplitConnection(const kaToken &token, char *node, kaStr &attribute) {
	// Splitting "file1.oc" finds the dot at 5 and keeps the last 8 - 5 - 1 = 2 characters, "oc".
	// Later dots stay in the attribute.
	const int dot = token.Find('.');
	if (dot < 0) {
		Fail("Invalid Connect Attribute.");
	}
	const kaStr name = token.Left(dot);
	CopyName(node, name.c_str(), MA_MAX_NAME);
	attribute = token.Right(token.Length() - dot - 1);
}

void MA_ParseConnectAttr(kaParser &parser) {
	kaToken source, destination;
	parser.ReadToken(&source);
	parser.ReadToken(&destination);
	char srcNode[MA_MAX_NAME], destNode[MA_MAX_NAME];
	kaStr srcAttrib, destAttrib;
	SplitConnection(source, srcNode, srcAttrib);
	SplitConnection(destination, destNode, destAttrib);

	maModel_s *model = maGlobal.model;
	// A colour output makes the source feed the destination. The source may be another shading
	// node or a texture file, and the table that knows its name decides which link is set. Both
	// nodes must have been created earlier in the text; otherwise nothing is linked.
	if (srcAttrib.Find("oc") >= 0) {
		maMaterialNode_s **src, **dest;
		if (model->materialNodes.Get(srcNode, &src) && model->materialNodes.Get(destNode, &dest)) {
			(*dest)->child = *src;
		}
		maFileNode_t **file;
		if (model->fileNodes.Get(srcNode, &file) && model->materialNodes.Get(destNode, &dest)) {
			(*dest)->file = *file;
		}
	}
	// Here the source is a mesh and the destination its shading node. The name alone is stored,
	// and MA_Parse resolves it after the whole text is read, when later links are known too.
	if (srcAttrib.Find("iog") >= 0) {
		for (int i = 0; i < model->objects.Num(); i++) {
			if (!strcmp(model->objects[i]->name, srcNode)) {
				strcpy(model->objects[i]->materialName, destNode);
				break;
			}
		}
	}
}

// ------------------------------------------------------------ materials and transforms

int MA_AddMaterial(const char *materialName) {
	// Follows the child links from the named node to the first one with a texture file and returns
	// the index of a new material, or -1 when none is reached. Each call appends a record, so two
	// meshes with the same shading node get separate entries.
	maModel_s *model = maGlobal.model;
	maMaterialNode_s **found;
	if (!model->materialNodes.Get(materialName, &found)) {
		return -1;
	}
	// The shading links may run in a circle: a walk longer than the nodes ends it.
	const maMaterialNode_s *node = *found;
	for (int steps = 0; node && !node->file && steps <= model->allMaterialNodes.Num(); steps++) {
		node = node->child;
	}
	if (!node || !node->file) {
		return -1;
	}
	maMaterial_t *material = Alloc<maMaterial_t>(1);
	kaStr::Copynz(material->name, fileSystem->OSPathToRelativePath(node->file->path), MA_MAX_PATH);
	return model->materials.Append(material);
}

typedef float maMatrix_t[3][3];

void MA_BuildScale(maMatrix_t mat, float x, float y, float z) {
	memset(mat, 0, sizeof(maMatrix_t));
	mat[0][0] = x;
	mat[1][1] = y;
	mat[2][2] = z;
}

// The angle is in radians. Apply multiplies rows by the vector, so a positive angle about axis 0
// takes (0, 1, 0) to (0, cos, -sin), the reverse of the usual right-handed turn; the caller picks
// its signs to match.
void MA_BuildAxisRotation(maMatrix_t mat, float angle, int axis) {
	const float c = cosf(angle), s = sinf(angle);
	MA_BuildScale(mat, 1.0f, 1.0f, 1.0f);
	switch (axis) {
	case 0:
		mat[1][1] = c, mat[1][2] = s;
		mat[2][1] = -s, mat[2][2] = c;
		break;
	case 1:
		mat[0][0] = c, mat[0][2] = -s;
		mat[2][0] = s, mat[2][2] = c;
		break;
	case 2:
		mat[0][0] = c, mat[0][1] = s;
		mat[1][0] = -s, mat[1][1] = c;
		break;
	default:
		break;
	}
}

kaVec3 Apply(const maMatrix_t m, const kaVec3 &v) {
	return kaVec3(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
		m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

void MA_ApplyTransformation(maModel_s *model) {
	for (int i = 0; i < model->objects.Num(); i++) {
		maMesh_t &mesh = model->objects[i]->mesh;
		// Goes from the mesh's own transform outwards, since each parent acts on the result of its
		// child. Within one transform, scale comes first, then rotation, then translation.
		for (const maTransform_s *t = mesh.transform; t; t = t->parent) {
			maMatrix_t scale, rotX, rotY, rotZ;
			MA_BuildScale(scale, t->scale.x, t->scale.y, t->scale.z);
			MA_BuildAxisRotation(rotX, -t->rotate.x * kaMath::M_DEG2RAD, 0);
			MA_BuildAxisRotation(rotY, t->rotate.y * kaMath::M_DEG2RAD, 1);
			// A file rotation of 90 degrees about its y axis is stored in z and enters as -90,
			// which takes (1, 0, 0) to (0, 1, 0). That matches the file, where the same point goes
			// to (0, 0, -1).
			MA_BuildAxisRotation(rotZ, -t->rotate.z * kaMath::M_DEG2RAD, 2);
			for (int v = 0; v < mesh.numVertexes; v++) {
				kaVec3 p = Apply(scale, mesh.vertexes[v]);
				// The order x, z, y here is the file's x, y, z after the exchange of axes.
				p = Apply(rotY, Apply(rotZ, Apply(rotX, p)));
				mesh.vertexes[v] = p + t->translate;
			}
		}
	}
}

}  // namespace

// ------------------------------------------------------------ the model

maModel_s::maModel_s() : transforms(256), fileNodes(256), materialNodes(256) {
	timeStamp = 0;
	materials.SetGranularity(32);
	materials.Resize(32);
	objects.SetGranularity(32);
	objects.Resize(32);
}

maModel_s *MA_Parse(const char *buffer, int length, const char *fileName, bool verbose) {
	maGlobal.verbose = verbose;
	maGlobal.currentObject = nullptr;
	maGlobal.fileName = fileName;
	maGlobal.length = length;
	// Created outside the try block, so the handler always has a model to free.
	maGlobal.model = new maModel_s;

	try {
		// Consecutive quoted strings must remain separate tokens: connectAttr gives its two ends
		// as one string after another.
		kaParser parser(LEXER_NO_STRING_CONCAT);
		parser.LoadMemory(buffer, length, fileName);
		kaToken token;
		while (parser.ReadToken(&token)) {
			if (!token.Icmp("createNode")) {
				MA_ParseCreateNode(parser);
			} else if (!token.Icmp("connectAttr")) {
				MA_ParseConnectAttr(parser);
			}
		}
		maModel_s *model = maGlobal.model;
		for (int i = 0; i < model->objects.Num(); i++) {
			// Done after the main loop because the connections that lead from a mesh to its
			// texture can come anywhere after the nodes.
			model->objects[i]->materialRef = MA_AddMaterial(model->objects[i]->materialName);
		}
		MA_ApplyTransformation(model);
	} catch (...) {
		// The partly built model goes with the error.
		MA_Free(maGlobal.model);
		throw;
	}
	return maGlobal.model;
}

void MA_Free(maModel_s *model) {
	if (!model) {
		return;
	}
	// Releases what the records own before the records themselves. Nodes are freed through the
	// owning lists, not the name tables, and their links to each other are not followed, so a
	// shared node is freed once.
	for (int i = 0; i < model->objects.Num(); i++) {
		maMesh_t &mesh = model->objects[i]->mesh;
		Mem_Free(mesh.vertexes);
		Mem_Free(mesh.vertTransforms);
		Mem_Free(mesh.tvertexes);
		Mem_Free(mesh.edges);
		Mem_Free(mesh.colors);
		Mem_Free(mesh.faces);
		Mem_Free(mesh.normals);
		Mem_Free(model->objects[i]);
	}
	for (int i = 0; i < model->materials.Num(); i++) {
		Mem_Free(model->materials[i]);
	}
	for (int i = 0; i < model->allTransforms.Num(); i++) {
		Mem_Free(model->allTransforms[i]);
	}
	for (int i = 0; i < model->allFileNodes.Num(); i++) {
		Mem_Free(model->allFileNodes[i]);
	}
	for (int i = 0; i < model->allMaterialNodes.Num(); i++) {
		Mem_Free(model->allMaterialNodes[i]);
	}
	// Clears the reader's record if it still points at this model, which is the case after a
	// successful parse until another one starts.
	if (maGlobal.model == model) {
		maGlobal.model = nullptr;
		maGlobal.currentObject = nullptr;
	}
	delete model;
}

maModel_s *MA_Load(const char *fileName) {
	fileTime_t timeStamp = 0;
	int length = 0;
	// Tries a lent view first and reads a copy otherwise. Exactly one of view and buffer is set
	// past this block, and it decides which release call is made at the end.
	const void *view = fileSystem->GetFileView(fileName, &length, &timeStamp);
	void *buffer = nullptr;
	if (view) {
		if (length <= 0) {
			fileSystem->ReleaseFileView(view);
			return nullptr;
		}
	} else {
		length = fileSystem->ReadFile(fileName, &buffer, &timeStamp);
		if (length < 1 || !buffer) {
			if (buffer) {
				fileSystem->FreeFile(buffer);
			}
			return nullptr;
		}
	}
	const char *text = static_cast<const char *>(view ? view : buffer);

	maModel_s *model = nullptr;
	try {
		model = MA_Parse(text, length, fileName, false);
		// MA_Parse leaves the stamp at 0, as it sees only text; the file's time is known here.
		model->timeStamp = timeStamp;
	} catch (const kaException &e) {
		common->Warning("%s", e.error);
		model = nullptr;
	}
	// The text can go now: the model's records hold their own copies of names and paths.
	if (view) {
		fileSystem->ReleaseFileView(view);
	} else {
		fileSystem->FreeFile(buffer);
	}
	return model;
}
