// The LWO2 and LWOB object readers: the chunk loop, points, polygons, vertex
// maps, tags and polygon tags, and what is derived after reading (bounds,
// normals, the polygons of each point, surfaces, vertex-map references).
// Indexes from the file are checked against the lists they name as they are
// read, so a damaged file fails instead of reaching outside them.
#include <cmath>
#include <cstring>

#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"
#include "renderer/models/lwo/Model_lwoLocal.h"

using namespace lw;

namespace {

// Loads a LightWave object into a tree of layers, tags, surfaces, envelopes and clips that the
// caller frees with lwFreeObject. GetObject checks the header, ReadObject passes each chunk to
// ReadChunk2 or ReadChunk5, and FinishLayer then derives normals and cross references for each
// layer. The readers share one running byte count, get_flen, which turns into LW_FLEN_ERROR on a
// bad read, so they test it after a group of reads. Point, polygon and tag lists keep the start of
// their newest chunk in offset, and later chunks count their indexes from there, so chunk order
// matters.
const unsigned int ID_LAYR = lwId('L', 'A', 'Y', 'R');
const unsigned int ID_PNTS = lwId('P', 'N', 'T', 'S');
const unsigned int ID_POLS = lwId('P', 'O', 'L', 'S');
const unsigned int ID_VMAP = lwId('V', 'M', 'A', 'P');
const unsigned int ID_VMAD = lwId('V', 'M', 'A', 'D');
const unsigned int ID_PTAG = lwId('P', 'T', 'A', 'G');
const unsigned int ID_TAGS = lwId('T', 'A', 'G', 'S');
const unsigned int ID_ENVL = lwId('E', 'N', 'V', 'L');
const unsigned int ID_CLIP = lwId('C', 'L', 'I', 'P');
const unsigned int ID_BBOX = lwId('B', 'B', 'O', 'X');
const unsigned int ID_SRFS = lwId('S', 'R', 'F', 'S');
const unsigned int ID_PART = lwId('P', 'A', 'R', 'T');
const unsigned int ID_SMGP = lwId('S', 'M', 'G', 'P');

// ---- chunk readers ----

// Appends size / 12 points. Chunks too small for one point add nothing.
bool lwGetPoints(kaFile *file, int size, st_lwPointList *list) {
	if (size < 12) {
		skipbytes(file, size);
		return get_flen() != LW_FLEN_ERROR;
	}
	if (size % 12) {
		return false;
	}
	const int added = size / 12;
	unsigned char *bytes = static_cast<unsigned char *>(getbytes(file, size));
	if (!bytes) {
		return false;
	}
	// The grown array is built beside the old one, so a failure leaves the list as it was and
	// still owning its points.
	st_lwPoint *points = static_cast<st_lwPoint *>(ClearedArray((long long)list->count + added, sizeof(st_lwPoint)));
	if (!points) {
		Mem_Free(bytes);
		return false;
	}
	if (list->count) {
		memcpy(points, list->points, sizeof(st_lwPoint) * list->count);
	}
	const unsigned char *bp = bytes;
	const unsigned char *end = bytes + size;
	for (int i = 0; i < added; i++) {
		// coordinates keep denormals: taken as plain bits
		for (int k = 0; k < 3; k++) {
			const unsigned int bits = sgetU4(&bp, end);
			memcpy(&points[list->count + i].pos[k], &bits, 4);
		}
	}
	Mem_Free(bytes);
	Mem_Free(list->points);
	list->points = points;
	// Polygon chunks that follow count from here: after chunks of 100 and 50 points, offset is 100
	// and index 3 in the file means point 103.
	list->offset = list->count;
	list->count += added;
	return true;
}

// Grows a polygon list by `polygons` polygons and `corners` corners, laying
// the corners of the existing polygons out again in the grown block.
bool GrowPolygons(st_lwPolygonList *list, int polygons, int corners) {
	if (!polygons) {
		return true;
	}
	st_lwPolygon *grown = static_cast<st_lwPolygon *>(
		ClearedArray((long long)list->count + polygons, sizeof(st_lwPolygon)));
	const long long allCorners = (long long)list->vertexCount + corners;
	// All corners of a list live in one block that starts at polygons[0].vertices. lwFreePolygons
	// and lwGetPolyVMaps rely on this, so no polygon may get a corner array of its own.
	st_lwPolVert *block = static_cast<st_lwPolVert *>(ClearedArray(allCorners, sizeof(st_lwPolVert)));
	if (!grown || (allCorners > 0 && !block)) {
		Mem_Free(grown);
		Mem_Free(block);
		return false;
	}
	if (list->count) {
		memcpy(grown, list->polygons, sizeof(st_lwPolygon) * list->count);
		if (list->vertexCount) {
			memcpy(block, list->polygons[0].vertices, sizeof(st_lwPolVert) * list->vertexCount);
		}
		Mem_Free(list->polygons[0].vertices);
	}
	int at = 0;
	// The copied vertices pointers still lead into the freed block. Since corners lie in polygon
	// order, adding up the corner counts finds each new place.
	for (int i = 0; i < list->count; i++) {
		grown[i].vertices = block + at;
		at += grown[i].vertexCount;
	}
	// The first polygon has to hold the block already, because the caller finds its first free
	// corner through it and lwFreePolygons frees the block through it, even when reading fails
	// halfway.
	if (!list->count && polygons) {
		grown[0].vertices = block;
	}
	Mem_Free(list->polygons);
	list->polygons = grown;
	list->offset = list->count;
	list->vertexOffset = list->vertexCount;
	list->count += polygons;
	list->vertexCount = (int)allCorners;
	return true;
}

// One polygon of an LWO2 "POLS" chunk from the bytes at *bp: the corner-count
// word, then that many point indexes. With no polygon to fill it only counts.
int ReadPolygon2(const unsigned char **bp, const unsigned char *end, st_lwPolygon *polygon,
	st_lwPolVert *corners, const st_lwPointList &points) {
	// The low 10 bits are the corner count and the high 6 are flags: 0x0403 means 3 corners with
	// flag 0x0400.
	const unsigned int word = sgetU2(bp, end);
	const int count = (int)(word & 0x3FF);
	if (polygon) {
		polygon->flags = (int)(word & 0xFC00);
		polygon->vertexCount = count;
		polygon->vertices = corners;
	}
	for (int j = 0; j < count; j++) {
		// A point index takes 2 or 4 bytes, so even the counting pass has to decode each one to
		// find the next polygon.
		const int index = sgetVX(bp, end) + points.offset;
		if (polygon) {
			if (index >= points.count) {
				return -1;
			}
			corners[j].index = index;
		}
	}
	return count;
}

// Reads the chunk twice: a first pass counts polygons and corners so that GrowPolygons can
// allocate once, and a second pass fills them in. Points must have been read before, since indexes
// are checked against them. On failure the list may hold partly filled polygons, which are freed
// with the object.
bool lwGetPolygons(kaFile *file, int size, st_lwPolygonList *list, const st_lwPointList &points) {
	unsigned char *bytes = static_cast<unsigned char *>(getbytes(file, size));
	if (!bytes) {
		return false;
	}
	const unsigned char *end = bytes + size;
	const unsigned char *bp = bytes;
	const unsigned int type = sgetU4(&bp, end);
	const unsigned char *first = bp;
	int polygons = 0;
	long long corners = 0;
	while (bp < end && get_flen() != LW_FLEN_ERROR) {
		corners += ReadPolygon2(&bp, end, nullptr, nullptr, points);
		polygons++;
	}
	// The limit keeps the 64-bit corner total valid when it is narrowed to int.
	bool ok = get_flen() != LW_FLEN_ERROR && corners < (1 << 30) && GrowPolygons(list, polygons, (int)corners);
	bp = first;
	// New corners start behind those of earlier chunks. With no polygons the list may be empty, so
	// polygons[0] is not touched.
	st_lwPolVert *corner = ok && polygons ? list->polygons[0].vertices + list->vertexOffset : nullptr;
	for (int i = 0; ok && i < polygons; i++) {
		st_lwPolygon *polygon = &list->polygons[list->offset + i];
		polygon->type = type;
		const int count = ReadPolygon2(&bp, end, polygon, corner, points);
		ok = count >= 0;
		corner += ok ? count : 0;
	}
	Mem_Free(bytes);
	return ok;
}

// One LWOB polygon: corner count, U2 point indexes, I2 surface number (negative
// when detail polygons follow, whose count is skipped). Counts only when
// polygon is null.
int ReadPolygon5(const unsigned char **bp, const unsigned char *end, st_lwPolygon *polygon,
	st_lwPolVert *corners, const st_lwPointList &points) {
	const int count = (int)sgetU2(bp, end);
	if (polygon) {
		polygon->vertexCount = count;
		polygon->vertices = corners;
		polygon->type = ID_FACE;
	}
	for (int j = 0; j < count; j++) {
		const int index = (int)sgetU2(bp, end) + points.offset;
		if (polygon) {
			if (index >= points.count) {
				return -1;
			}
			corners[j].index = index;
		}
	}
	// Surface numbers start at 1 and tags at 0: -3 is turned into 3, the count of detail polygons
	// is passed over, and the tag becomes 2.
	int surface = sgetI2(bp, end);
	if (surface < 0) {
		surface = -surface;
		sgetU2(bp, end);
	}
	if (polygon) {
		lwSetPolygonTag(*polygon, surface - 1);
	}
	return count;
}

// The same two passes as lwGetPolygons, but this format has no type word in front, and the type
// and surface tag of each polygon are set by ReadPolygon5. An empty chunk is accepted and adds
// nothing.
bool lwGetPolygons5(kaFile *file, int size, st_lwPolygonList *list, const st_lwPointList &points) {
	if (size == 0) {
		return true;
	}
	unsigned char *bytes = static_cast<unsigned char *>(getbytes(file, size));
	if (!bytes) {
		return false;
	}
	const unsigned char *end = bytes + size;
	const unsigned char *bp = bytes;
	int polygons = 0;
	long long corners = 0;
	while (bp < end && get_flen() != LW_FLEN_ERROR) {
		corners += ReadPolygon5(&bp, end, nullptr, nullptr, points);
		polygons++;
	}
	bool ok = get_flen() != LW_FLEN_ERROR && corners < (1 << 30) && GrowPolygons(list, polygons, (int)corners);
	bp = bytes;
	st_lwPolVert *corner = ok && polygons ? list->polygons[0].vertices + list->vertexOffset : nullptr;
	for (int i = 0; ok && i < polygons; i++) {
		const int count = ReadPolygon5(&bp, end, &list->polygons[list->offset + i], corner, points);
		ok = count >= 0;
		corner += ok ? count : 0;
	}
	Mem_Free(bytes);
	return ok;
}

// One vertex-map entry: point, polygon for a per-corner map, then the values.
// With no map to fill it only walks the bytes.
bool ReadVMapEntry(const unsigned char **bp, const unsigned char *end, st_lwVMap *vmap, int i,
	int dimension, bool perPolygon, int pointCount, int polygonCount) {
	const int point = sgetVX(bp, end);
	const int polygon = perPolygon ? sgetVX(bp, end) : 0;
	if (!vmap) {
		// The values are stepped over without being decoded, so their room is checked by hand;
		// otherwise the pointer could move past the end of the chunk.
		if (get_flen() != LW_FLEN_ERROR && end - *bp >= 4LL * dimension) {
			*bp += 4 * dimension;
			return true;
		}
		set_flen(LW_FLEN_ERROR);
		return false;
	}
	// Checked before anything is stored, because the later passes use these numbers directly as
	// array indexes.
	if (point >= pointCount || (perPolygon && polygon >= polygonCount)) {
		return false;
	}
	vmap->pointIndexes[i] = point;
	if (perPolygon) {
		vmap->polygonIndexes[i] = polygon;
	}
	for (int k = 0; k < dimension; k++) {
		vmap->values[i][k] = sgetF4(bp, end);
	}
	return true;
}

// Expects count to be final and above zero. On failure it leaves what it has already attached to
// the map, and the caller releases that with lwFreeVMap.
bool AllocVMapArrays(st_lwVMap *vmap) {
	const int n = vmap->count;
	vmap->pointIndexes = static_cast<int *>(ClearedArray(n, sizeof(int)));
	if (!vmap->pointIndexes) {
		return false;
	}
	if (vmap->perPolygon) {
		vmap->polygonIndexes = static_cast<int *>(ClearedArray(n, sizeof(int)));
		if (!vmap->polygonIndexes) {
			return false;
		}
	}
	if (vmap->dimension) {
		vmap->values = static_cast<float **>(ClearedArray(n, sizeof(float *)));
		// One block holds the values of all entries, with a row pointer for each: with dimension
		// 2, entry 3 starts at float 6. lwFreeVMap frees the block through values[0], so that row
		// must keep pointing at its start.
		float *block = static_cast<float *>(ClearedArray((long long)n * vmap->dimension, sizeof(float)));
		if (!vmap->values || !block) {
			// The block is not attached to the map yet, so lwFreeVMap could not reach it.
			Mem_Free(block);
			return false;
		}
		for (int i = 0; i < n; i++) {
			vmap->values[i] = block + (long long)i * vmap->dimension;
		}
	}
	return true;
}

// Reads a "VMAP" chunk, or a "VMAD" chunk when perPolygon is set. Entries vary in length, so the
// first pass counts them and the second fills the arrays. Returns a map the caller owns, or null
// with everything released. The layer's points, and its polygons for a per-corner map, must have
// been read before.
st_lwVMap *lwGetVMap(kaFile *file, int size, const st_lwLayer &layer, bool perPolygon) {
	unsigned char *bytes = static_cast<unsigned char *>(getbytes(file, size));
	st_lwVMap *vmap = static_cast<st_lwVMap *>(Mem_ClearedAlloc(sizeof(st_lwVMap)));
	if (!bytes || !vmap) {
		Mem_Free(bytes);
		Mem_Free(vmap);
		return nullptr;
	}
	const unsigned char *bp = bytes;
	const unsigned char *end = bytes + size;
	vmap->perPolygon = perPolygon ? 1 : 0;
	vmap->type = sgetU4(&bp, end);
	vmap->dimension = (int)sgetU2(&bp, end);
	vmap->name = sgetS0(&bp, end);
	const unsigned char *first = bp;
	const int pointCount = layer.points.count;
	const int polygonCount = layer.polygons.count;
	bool ok = get_flen() != LW_FLEN_ERROR;
	while (ok && bp < end) {
		ok = ReadVMapEntry(&bp, end, nullptr, 0, vmap->dimension, perPolygon, pointCount, polygonCount);
		vmap->count++;
	}
	if (ok && vmap->count) {
		ok = AllocVMapArrays(vmap);
	}
	// Rewinds to the first entry, just behind the type, dimension and name.
	bp = first;
	for (int i = 0; ok && i < vmap->count; i++) {
		ok = ReadVMapEntry(&bp, end, vmap, i, vmap->dimension, perPolygon, pointCount, polygonCount);
	}
	Mem_Free(bytes);
	if (!ok || get_flen() == LW_FLEN_ERROR) {
		lwFreeVMap(vmap);
		return nullptr;
	}
	return vmap;
}

// Appends the NUL-terminated, even-padded strings of a "TAGS" or "SRFS" chunk.
bool lwGetTags(kaFile *file, int size, st_lwTagList *list) {
	if (size == 0) {
		return true;
	}
	char *bytes = static_cast<char *>(getbytes(file, size));
	if (!bytes) {
		return false;
	}
	const char *end = bytes + size;
	int added = 0;
	for (const char *bp = bytes; bp < end; added++) {
		// This search proves that every string ends inside the chunk, which is what allows strlen
		// in the second pass.
		const char *nul = static_cast<const char *>(memchr(bp, 0, end - bp));
		if (!nul) {
			Mem_Free(bytes);
			return false;
		}
		// Steps over the text, its NUL and a pad byte if needed: lengths 2 and 3 both advance by
		// 4, length 4 by 6.
		bp += ((nul - bp) + 2) & ~1;
	}
	char **tags = static_cast<char **>(ClearedArray((long long)list->count + added, sizeof(char *)));
	bool ok = tags != nullptr;
	if (ok && list->count) {
		memcpy(tags, list->tags, sizeof(char *) * list->count);
	}
	const char *bp = bytes;
	for (int i = 0; ok && i < added; i++) {
		const int length = (int)strlen(bp);
		// An empty string keeps a null entry but still takes its place, so the numbers of the tags
		// behind it do not shift.
		if (length) {
			tags[list->count + i] = CopyText(bp, length);
			ok = tags[list->count + i] != nullptr;
		}
		bp += (length + 2) & ~1;
	}
	Mem_Free(bytes);
	if (!ok) {
		// Only the new copies are freed. The older strings are shared with list->tags, which still
		// owns them.
		for (int i = 0; tags && i < added; i++) {
			Mem_Free(tags[list->count + i]);
		}
		Mem_Free(tags);
		return false;
	}
	Mem_Free(list->tags);
	list->tags = tags;
	list->offset = list->count;
	list->count += added;
	return true;
}

// "PTAG": pairs of polygon and tag index. A part index must name a tag.
bool lwGetPolygonTags(kaFile *file, int size, const st_lwTagList &tags, st_lwPolygonList *list) {
	set_flen(0);
	const unsigned int kind = getU4(file);
	if (size < 4 || get_flen() == LW_FLEN_ERROR) {
		return false;
	}
	// Other kinds of polygon tag are skipped; the 4 bytes of the kind have already been read.
	if (kind != ID_SURF && kind != ID_PART && kind != ID_SMGP) {
		skipbytes(file, size - 4);
		return get_flen() != LW_FLEN_ERROR;
	}
	while (get_flen() < size) {
		// Polygon numbers count from the newest polygon chunk, so this chunk has to come after the
		// polygons it tags.
		const int polygon = getVX(file) + list->offset;
		const int tag = getVX(file) + tags.offset;
		const int read = get_flen();
		if (read < 0 || read > size || polygon >= list->count) {
			return false;
		}
		st_lwPolygon &p = list->polygons[polygon];
		// A surface tag is not checked here; lwResolvePolySurfaces rejects one outside the tag
		// list once the whole file has been read.
		if (kind == ID_SURF) {
			lwSetPolygonTag(p, tag);
		} else if (kind == ID_PART) {
			if (tag >= tags.count) {
				return false;
			}
			p.part = tag;
		} else {
			// Groups are compared for equality in lwGetVertNormals and name no tag, so there is no
			// range to check.
			p.smoothingGroup = tag;
		}
	}
	return true;
}

// "LAYR" into a layer; the optional parent follows when 2 bytes remain.
bool lwGetLayer(kaFile *file, int size, st_lwLayer *layer) {
	set_flen(0);
	layer->index = (int)getU2(file);
	layer->flags = (int)getU2(file);
	for (int k = 0; k < 3; k++) {
		layer->pivot[k] = getF4(file);
	}
	layer->name = getS0(file);
	int read = get_flen();
	if (read < 0 || read > size) {
		return false;
	}
	// Index, flags and pivot take 16 bytes. With a name of 4 bytes, a chunk of 20 ends without a
	// parent and one of 22 has it.
	if (read <= size - 2) {
		layer->parent = (int)getU2(file);
	}
	read = get_flen();
	if (read < 0 || read > size) {
		return false;
	}
	skipbytes(file, size - read);
	return get_flen() != LW_FLEN_ERROR;
}

// Reads the six floats of a "BBOX" chunk and skips whatever follows them. If any is non-zero,
// lwGetBoundingBox later keeps this box instead of measuring the points.
bool lwGetBBox(kaFile *file, int size, st_lwLayer *layer) {
	set_flen(0);
	for (int k = 0; k < 6; k++) {
		layer->bbox[k] = getF4(file);
	}
	const int read = get_flen();
	if (read < 0 || read > size) {
		return false;
	}
	skipbytes(file, size - read);
	return get_flen() != LW_FLEN_ERROR;
}

// ---- after reading ----

void lwGetBoundingBox(const st_lwPointList &points, float bbox[6]) {
	if (!points.count) {
		return;
	}
	for (int k = 0; k < 6; k++) {
		// One non-zero value means the file brought its own box. A box of all zeros counts as not
		// given and is computed.
		if (bbox[k] != 0.0f) {
			return;
		}
	}
	// Starts inside out, so that the first point sets both ends.
	bbox[0] = bbox[1] = bbox[2] = 1e20f;
	bbox[3] = bbox[4] = bbox[5] = -1e20f;
	for (int i = 0; i < points.count; i++) {
		for (int k = 0; k < 3; k++) {
			const float v = points.points[i].pos[k];
			bbox[k] = v < bbox[k] ? v : bbox[k];
			bbox[k + 3] = v > bbox[k + 3] ? v : bbox[k + 3];
		}
	}
}

void lwGetPolyNormals(const st_lwPointList &points, st_lwPolygonList *polygons) {
	for (int i = 0; i < polygons->count; i++) {
		st_lwPolygon &p = polygons->polygons[i];
		// Points and lines span no plane; they keep the zero normal from the cleared allocation.
		if (p.vertexCount < 3) {
			continue;
		}
		// The plane is taken from the first corner and its two neighbours, the second and the last
		// corner. The corners between them are assumed to lie in the same plane and are not looked
		// at.
		const float *p1 = points.points[p.vertices[0].index].pos;
		const float *p2 = points.points[p.vertices[1].index].pos;
		const float *pn = points.points[p.vertices[p.vertexCount - 1].index].pos;
		float v1[3], v2[3];
		for (int k = 0; k < 3; k++) {
			v1[k] = p2[k] - p1[k];
			v2[k] = pn[k] - p1[k];
		}
		cross(v1, v2, p.normal);
		normalize(p.normal);
	}
}

bool lwGetPointPolygons(st_lwPointList *points, const st_lwPolygonList &polygons) {
	// Works in three steps: count the uses of each point, allocate exactly that many slots, then
	// fill them. A polygon that names a point twice is counted and entered twice, so both passes
	// agree.
	for (int i = 0; i < polygons.count; i++) {
		const st_lwPolygon &p = polygons.polygons[i];
		for (int j = 0; j < p.vertexCount; j++) {
			points->points[p.vertices[j].index].polygonCount++;
		}
	}
	for (int i = 0; i < points->count; i++) {
		st_lwPoint &point = points->points[i];
		if (point.polygonCount) {
			point.polygons = static_cast<int *>(ClearedArray(point.polygonCount, sizeof(int)));
			if (!point.polygons) {
				return false;
			}
			// Reset because the last pass uses the count as its write position and brings it back
			// to the same total.
			point.polygonCount = 0;
		}
	}
	for (int i = 0; i < polygons.count; i++) {
		const st_lwPolygon &p = polygons.polygons[i];
		for (int j = 0; j < p.vertexCount; j++) {
			st_lwPoint &point = points->points[p.vertices[j].index];
			point.polygons[point.polygonCount++] = i;
		}
	}
	return true;
}

// Turns every polygon's tag index into a surface, making default surfaces
// named after tags that no surface names.
bool lwResolvePolySurfaces(st_lwPolygonList *polygons, const st_lwTagList &tags, st_lwSurface *&surfaces,
	int *surfaceCount) {
	// Without tags there is nothing to look up, and the null surface makes lwGetVertNormals keep
	// flat normals.
	if (!tags.count) {
		for (int i = 0; i < polygons->count; i++) {
			polygons->polygons[i].surface = nullptr;
		}
		return true;
	}
	// Looks names up once per tag instead of once per polygon. Where several surfaces share a
	// name, the first in the list wins.
	st_lwSurface **byTag = static_cast<st_lwSurface **>(ClearedArray(tags.count, sizeof(st_lwSurface *)));
	if (!byTag) {
		return false;
	}
	for (int i = 0; i < tags.count; i++) {
		for (st_lwSurface *s = surfaces; s; s = s->next) {
			if (SameName(s->name, tags.tags[i])) {
				byTag[i] = s;
				break;
			}
		}
	}
	bool ok = true;
	for (int i = 0; ok && i < polygons->count; i++) {
		st_lwPolygon &p = polygons->polygons[i];
		const int tag = lwPolygonTag(p);
		if (tag < 0 || tag >= tags.count) {
			ok = false;
			break;
		}
		if (!byTag[tag]) {
			st_lwSurface *made = lwDefaultSurface();
			if (!made) {
				ok = false;
				break;
			}
			made->name = CopyString(tags.tags[tag]);
			// A null name is right for an empty tag, so only a missing copy of an existing text
			// counts as a failed allocation.
			if (tags.tags[tag] && !made->name) {
				lwFreeSurface(made);
				ok = false;
				break;
			}
			// The new surface joins the object's list, which owns it; polygons only point to it.
			// Layers finished later search that list too.
			lwListAdd(surfaces, made);
			(*surfaceCount)++;
			byTag[tag] = made;
		}
		p.surface = byTag[tag];
	}
	Mem_Free(byTag);
	return ok;
}

// The angle between two unit vectors, from 0 to pi.
float vecangle(const float a[3], const float b[3]) {
	const float d = dot(a, b);
	// Rounding can push the dot product of two unit vectors slightly past 1, where acosf would
	// return NaN.
	if (d >= 1.0f) {
		return 0.0f;
	}
	if (d <= -1.0f) {
		return 3.14159265358979f;
	}
	return acosf(d);
}

// Gives each corner the sum of its polygon's normal and those of the neighbours it is smoothed
// with, scaled back to unit length. Needs polygon normals, the polygons of each point and resolved
// surfaces, so it runs after the functions that make them. It reads only polygon normals, never
// finished corner normals, so the order of polygons does not affect which normals are added.
void lwGetVertNormals(const st_lwPointList &points, st_lwPolygonList *polygons) {
	for (int j = 0; j < polygons->count; j++) {
		st_lwPolygon &p = polygons->polygons[j];
		for (int n = 0; n < p.vertexCount; n++) {
			st_lwPolVert &corner = p.vertices[n];
			memcpy(corner.normal, p.normal, sizeof(corner.normal));
			// Flat shading: the corner keeps the plain polygon normal.
			if (!p.surface || p.surface->smoothingAngle <= 0) {
				continue;
			}
			const st_lwPoint &point = points.points[corner.index];
			for (int g = 0; g < point.polygonCount; g++) {
				const int h = point.polygons[g];
				const st_lwPolygon &other = polygons->polygons[h];
				// The polygon's own normal is already in the sum, and neighbours in another
				// smoothing group form a hard edge.
				if (h == j || other.smoothingGroup != p.smoothingGroup) {
					continue;
				}
				// The limit is in radians: with a smoothing angle of 1.5, a neighbour at a right
				// angle, about 1.57, is left out.
				if (vecangle(p.normal, other.normal) > p.surface->smoothingAngle) {
					continue;
				}
				for (int k = 0; k < 3; k++) {
					corner.normal[k] += other.normal[k];
				}
			}
			normalize(corner.normal);
		}
	}
}

// Gives each point a list of the per-point map entries that refer to it, with the same count,
// allocate and fill steps as lwGetPointPolygons. A reference holds the map and the entry number,
// so its values are vmap->values[index]. The maps stay owned by the layer.
bool lwGetPointVMaps(st_lwPointList *points, st_lwVMap *vmaps) {
	for (st_lwVMap *vm = vmaps; vm; vm = vm->next) {
		if (vm->perPolygon) {
			continue;
		}
		for (int i = 0; i < vm->count; i++) {
			points->points[vm->pointIndexes[i]].vmapCount++;
		}
	}
	for (int i = 0; i < points->count; i++) {
		st_lwPoint &point = points->points[i];
		if (point.vmapCount) {
			point.vmaps = static_cast<st_lwVMapPt *>(ClearedArray(point.vmapCount, sizeof(st_lwVMapPt)));
			if (!point.vmaps) {
				return false;
			}
			point.vmapCount = 0;
		}
	}
	for (st_lwVMap *vm = vmaps; vm; vm = vm->next) {
		if (vm->perPolygon) {
			continue;
		}
		for (int i = 0; i < vm->count; i++) {
			st_lwPoint &point = points->points[vm->pointIndexes[i]];
			point.vmaps[point.vmapCount].vmap = vm;
			point.vmaps[point.vmapCount].index = i;
			point.vmapCount++;
		}
	}
	return true;
}

// The corner of a per-corner map entry: the first corner of its polygon at
// its point, or null.
st_lwPolVert *EntryCorner(st_lwPolygonList *polygons, const st_lwVMap &vm, int i) {
	st_lwPolygon &p = polygons->polygons[vm.polygonIndexes[i]];
	for (int j = 0; j < p.vertexCount; j++) {
		if (p.vertices[j].index == vm.pointIndexes[i]) {
			return &p.vertices[j];
		}
	}
	return nullptr;
}

// Does for corners what lwGetPointVMaps does for points, using only per-corner maps. An entry
// whose polygon has no corner at its point is ignored in both passes; the passes must agree on
// this, or the fill would run past the counted slots.
bool lwGetPolyVMaps(st_lwPolygonList *polygons, st_lwVMap *vmaps) {
	for (st_lwVMap *vm = vmaps; vm; vm = vm->next) {
		for (int i = 0; vm->perPolygon && i < vm->count; i++) {
			if (st_lwPolVert *corner = EntryCorner(polygons, *vm, i)) {
				corner->vmapCount++;
			}
		}
	}
	// Walks the corners of all polygons as one array through the shared block. An empty list has
	// no corners, so polygons[0] is not read then.
	for (int i = 0; i < polygons->vertexCount; i++) {
		st_lwPolVert &corner = polygons->polygons[0].vertices[i];
		if (corner.vmapCount) {
			corner.vmaps = static_cast<st_lwVMapPt *>(ClearedArray(corner.vmapCount, sizeof(st_lwVMapPt)));
			if (!corner.vmaps) {
				return false;
			}
			corner.vmapCount = 0;
		}
	}
	for (st_lwVMap *vm = vmaps; vm; vm = vm->next) {
		for (int i = 0; vm->perPolygon && i < vm->count; i++) {
			if (st_lwPolVert *corner = EntryCorner(polygons, *vm, i)) {
				corner->vmaps[corner->vmapCount].vmap = vm;
				corner->vmaps[corner->vmapCount].index = i;
				corner->vmapCount++;
			}
		}
	}
	return true;
}

// Derives everything the conversion reads from one layer.
bool FinishLayer(st_lwObject *object, st_lwLayer *layer, bool withVMaps) {
	// The order matters: corner normals need the polygon normals, the polygons of each point and
	// the surfaces' smoothing angles from the steps before them.
	lwGetBoundingBox(layer->points, layer->bbox);
	lwGetPolyNormals(layer->points, &layer->polygons);
	if (!lwGetPointPolygons(&layer->points, layer->polygons)) {
		return false;
	}
	if (!lwResolvePolySurfaces(&layer->polygons, object->tagList, object->surfaces, &object->surfaceCount)) {
		return false;
	}
	lwGetVertNormals(layer->points, &layer->polygons);
	if (withVMaps) {
		return lwGetPointVMaps(&layer->points, layer->vmaps) && lwGetPolyVMaps(&layer->polygons, layer->vmaps);
	}
	return true;
}

// ---- the chunk loop ----

enum class Open { ok, missing, header, form };

// Opens a file and reads its 12-byte header.
Open OpenObject(const char *fileName, kaFile **file, unsigned int *formSize, unsigned int *type) {
	*file = fileSystem->OpenFileRead(fileName);
	// This is the one result that leaves no file to close; after any other, closing it is up to
	// the caller or ReadObject.
	if (!*file) {
		return Open::missing;
	}
	set_flen(0);
	const unsigned int id = getU4(*file);
	*formSize = getU4(*file);
	*type = getU4(*file);
	if (get_flen() != 12) {
		return Open::header;
	}
	return id == ID_FORM ? Open::ok : Open::form;
}

// Reads one chunk's header: code and padded size. Gives false (and code 0)
// when it cannot read 8 bytes or the size is past any file.
bool ChunkHeader(kaFile *file, unsigned int *id, int *size) {
	set_flen(0);
	const unsigned int code = getU4(file);
	unsigned int bytes = getU4(file);
	// A code of 0 tells the caller that not even a chunk header could be read. An oversized chunk
	// below keeps its real code for the error report.
	if (get_flen() != 8) {
		*id = 0;
		return false;
	}
	*id = code;
	if (bytes > 0x7FFFFFF0u) {
		return false;
	}
	// Chunks are padded to even length: a size of 13 is read as 14, so the next header is found in
	// the right place.
	bytes += bytes & 1;
	*size = (int)bytes;
	return true;
}

// Appends a record read from a chunk to its list; a null record fails the chunk.
template <class T>
bool AddRecord(T *record, T *&list, int *count) {
	if (!record) {
		return false;
	}
	lwListAdd(list, record);
	(*count)++;
	return true;
}

// Passes one LWO2 chunk to its reader. layer is the layer being filled: geometry chunks go to it,
// while tags, envelopes, clips and surfaces belong to the whole object. Codes it does not know are
// skipped, not treated as errors.
bool ReadChunk2(kaFile *file, unsigned int id, int size, st_lwObject *object, st_lwLayer *&layer,
	bool *firstLayer) {
	if (id == ID_LAYR) {
		// The first "LAYR" describes the layer NewObject already made, which also takes any
		// geometry found before it. Each further one adds a layer.
		if (!*firstLayer) {
			st_lwLayer *added = static_cast<st_lwLayer *>(Mem_ClearedAlloc(sizeof(st_lwLayer)));
			if (!added) {
				return false;
			}
			// Linked in before its data is read, so that lwFreeObject also frees it if reading
			// fails.
			lwListAdd(object->layers, added);
			layer = added;
		}
		*firstLayer = false;
		object->layerCount++;
		return lwGetLayer(file, size, layer);
	}
	if (id == ID_PNTS) {
		return lwGetPoints(file, size, &layer->points);
	}
	if (id == ID_POLS) {
		return lwGetPolygons(file, size, &layer->polygons, layer->points);
	}
	if (id == ID_VMAP || id == ID_VMAD) {
		return AddRecord(lwGetVMap(file, size, *layer, id == ID_VMAD), layer->vmaps, &layer->vmapCount);
	}
	if (id == ID_PTAG) {
		return lwGetPolygonTags(file, size, object->tagList, &layer->polygons);
	}
	if (id == ID_TAGS) {
		return lwGetTags(file, size, &object->tagList);
	}
	if (id == ID_ENVL) {
		return AddRecord(lwGetEnvelope(file, size), object->envelopes, &object->envelopeCount);
	}
	if (id == ID_CLIP) {
		return AddRecord(lwGetClip(file, size), object->clips, &object->clipCount);
	}
	if (id == ID_SURF) {
		return AddRecord(lwGetSurface(file, size), object->surfaces, &object->surfaceCount);
	}
	if (id == ID_BBOX) {
		return lwGetBBox(file, size, layer);
	}
	set_flen(0);
	skipbytes(file, size);
	return get_flen() != LW_FLEN_ERROR;
}

// The LWOB counterpart of ReadChunk2. This format has a single layer, and its surface names in
// "SRFS" play the part of the tag list.
bool ReadChunk5(kaFile *file, unsigned int id, int size, st_lwObject *object) {
	st_lwLayer *layer = object->layers;
	if (id == ID_PNTS) {
		return lwGetPoints(file, size, &layer->points);
	}
	if (id == ID_POLS) {
		return lwGetPolygons5(file, size, &layer->polygons, layer->points);
	}
	if (id == ID_SRFS) {
		return lwGetTags(file, size, &object->tagList);
	}
	if (id == ID_SURF) {
		return AddRecord(lwGetSurface5(file, size, object), object->surfaces, &object->surfaceCount);
	}
	set_flen(0);
	skipbytes(file, size);
	return get_flen() != LW_FLEN_ERROR;
}

// Makes a cleared object that already has one layer, so chunk readers and FinishLayer can rely on
// object->layers not being null.
st_lwObject *NewObject(kaFile *file) {
	st_lwObject *object = static_cast<st_lwObject *>(Mem_ClearedAlloc(sizeof(st_lwObject)));
	if (!object) {
		return nullptr;
	}
	object->layers = static_cast<st_lwLayer *>(Mem_ClearedAlloc(sizeof(st_lwLayer)));
	if (!object->layers) {
		Mem_Free(object);
		return nullptr;
	}
	object->timeStamp = (int)file->Timestamp();
	return object;
}

// Reads an object whose header was checked; lwob selects the older format.
st_lwObject *ReadObject(kaFile *file, unsigned int formSize, bool lwob, unsigned int *failID, int *failpos) {
	// Reported as the failing code if the object itself cannot be allocated, before any chunk is
	// read.
	unsigned int id = ID_FORM;
	st_lwObject *object = NewObject(file);
	bool ok = object != nullptr;
	if (ok) {
		if (lwob) {
			object->layerCount = 1;
		}
		st_lwLayer *layer = object->layers;
		bool firstLayer = true;
		int size = 0;
		for (;;) {
			ok = ChunkHeader(file, &id, &size) &&
				(lwob ? ReadChunk5(file, id, size, object) : ReadChunk2(file, id, size, object, layer, &firstLayer));
			// The form size leaves out the first 8 bytes of the file: in a file of 100 bytes it is
			// 92, and reading ends at position 100. The test comes after a chunk, so at least one
			// chunk is required.
			if (!ok || (long long)file->Tell() - 8 >= (long long)formSize) {
				break;
			}
		}
	}
	if (!ok) {
		// The position has to be taken before the file is closed.
		if (failpos) {
			*failpos = file->Tell();
		}
		fileSystem->CloseFile(file);
		if (failID) {
			*failID = id;
		}
		lwFreeObject(object);
		return nullptr;
	}
	fileSystem->CloseFile(file);
	// A file without a "LAYR" chunk still has the layer from NewObject, which is counted here.
	if (!object->layerCount) {
		object->layerCount = 1;
	}
	for (st_lwLayer *layer = object->layers; ok && layer; layer = layer->next) {
		ok = FinishLayer(object, layer, !lwob);
	}
	if (!ok) {
		if (failID) {
			*failID = id;
		}
		lwFreeObject(object);
		return nullptr;
	}
	return object;
}

// Opens the file and hands it to ReadObject, which closes it. With lwob false, an LWOB file is
// closed and opened again through lwGetObject5; with lwob true, an LWO2 file is refused, so the
// two cannot call each other in a loop. A missing file returns null and leaves failID and failpos
// untouched.
st_lwObject *GetObject(const char *fileName, unsigned int *failID, int *failpos, bool lwob) {
	kaFile *file = nullptr;
	unsigned int formSize = 0, type = 0;
	const Open opened = OpenObject(fileName, &file, &formSize, &type);
	if (opened == Open::missing) {
		return nullptr;
	}
	if (opened == Open::ok && type == ID_LWOB && !lwob) {
		fileSystem->CloseFile(file);
		return lwGetObject5(fileName, failID, failpos);
	}
	if (opened != Open::ok || type != (lwob ? ID_LWOB : ID_LWO2)) {
		fileSystem->CloseFile(file);
		// A complete header of the wrong kind is reported at position 12, just behind it; failID
		// is not set in this case.
		if (opened != Open::header && failpos) {
			*failpos = 12;
		}
		return nullptr;
	}
	return ReadObject(file, formSize, lwob, failID, failpos);
}

}  // namespace

st_lwObject *lwGetObject(const char *fileName, unsigned int *failID, int *failpos) {
	return GetObject(fileName, failID, failpos, false);
}

// Accepts only the older LWOB format, while lwGetObject takes both.
st_lwObject *lwGetObject5(const char *fileName, unsigned int *failID, int *failpos) {
	return GetObject(fileName, failID, failpos, true);
}

// ---- freeing ----

void lwFreePoints(st_lwPointList *points) {
	for (int i = 0; points->points && i < points->count; i++) {
		Mem_Free(points->points[i].polygons);
		Mem_Free(points->points[i].vmaps);
	}
	Mem_Free(points->points);
	// Leaves an empty list, so freeing it again does no harm.
	memset(points, 0, sizeof(*points));
}

// Frees the map references of all corners first, then the shared corner block through the first
// polygon. Freeing vertices for each polygon would release addresses inside that block.
void lwFreePolygons(st_lwPolygonList *polygons) {
	if (polygons->polygons) {
		st_lwPolVert *block = polygons->count ? polygons->polygons[0].vertices : nullptr;
		for (int i = 0; block && i < polygons->vertexCount; i++) {
			Mem_Free(block[i].vmaps);
		}
		Mem_Free(block);
		Mem_Free(polygons->polygons);
	}
	memset(polygons, 0, sizeof(*polygons));
}

void lwFreeVMap(st_lwVMap *vmap) {
	if (!vmap) {
		return;
	}
	Mem_Free(vmap->name);
	Mem_Free(vmap->pointIndexes);
	Mem_Free(vmap->polygonIndexes);
	if (vmap->values) {
		// The first row pointer is the start of the block that holds all values.
		Mem_Free(vmap->values[0]);
		Mem_Free(vmap->values);
	}
	Mem_Free(vmap);
}

// Frees the layer with its points, polygons and maps. Surfaces are not touched, since polygons of
// several layers may point to the same one and the object owns them.
void lwFreeLayer(st_lwLayer *layer) {
	if (!layer) {
		return;
	}
	Mem_Free(layer->name);
	lwFreePoints(&layer->points);
	lwFreePolygons(&layer->polygons);
	lwListFree(layer->vmaps, lwFreeVMap);
	layer->vmaps = nullptr;
	layer->vmapCount = 0;
	Mem_Free(layer);
}

void lwFreeTags(st_lwTagList *tags) {
	for (int i = 0; tags->tags && i < tags->count; i++) {
		Mem_Free(tags->tags[i]);
	}
	Mem_Free(tags->tags);
	memset(tags, 0, sizeof(*tags));
}

// Also takes a half-read object, as ReadObject passes one here on failure. Cleared allocation
// makes this work: whatever was not reached is still null or zero. Null is accepted.
void lwFreeObject(st_lwObject *object) {
	if (!object) {
		return;
	}
	lwListFree(object->layers, lwFreeLayer);
	lwListFree(object->envelopes, lwFreeEnvelope);
	lwListFree(object->clips, lwFreeClip);
	lwListFree(object->surfaces, lwFreeSurface);
	lwFreeTags(&object->tagList);
	Mem_Free(object);
}
