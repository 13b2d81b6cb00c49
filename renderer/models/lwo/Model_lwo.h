// LightWave object files (LWO2 and the older LWOB, both big-endian IFF "FORM"
// files) read into plain records: layers with points, polygons, vertex maps and
// bounds, the tag list, surfaces with their texture blocks and shaders,
// envelopes and image clips. After reading, the object also carries what the
// model conversion needs: polygon normals, the polygons of every point, each
// polygon's surface, smoothed corner normals and the vertex-map references of
// points and corners.
//
// Every record comes from Mem_ClearedAlloc and is freed with Mem_Free; lists
// are doubly linked through `next` and `prev`, the first two fields of every
// listed record. The readers are plain functions that return a record or null,
// never throw, and read one file at a time on the main thread (they share one
// running byte count).
#pragma once

#include <cstdint>

class kaFile;

// A four-character code as the files store it, first character highest.
constexpr unsigned int lwId(char a, char b, char c, char d) {
	return (unsigned int)(unsigned char)a << 24 | (unsigned int)(unsigned char)b << 16 |
		(unsigned int)(unsigned char)c << 8 | (unsigned int)(unsigned char)d;
}

struct st_lwTexture;
struct st_lwVMap;
struct st_lwSurface;

// ---- parameters shared by surfaces, textures and clips ----

struct st_lwEParam {
	float value;
	int envelope;  // envelope index, 0 = none
};

struct st_lwTParam {
	float value;
	int envelope;
	st_lwTexture *textures;  // sorted by their order strings
};

struct st_lwCParam {
	float rgb[3];
	int envelope;
	st_lwTexture *textures;
};

struct st_lwVParam {
	float value[3];
	int envelope;
};

struct st_lwRMap {
	st_lwTParam value;
	int options;
	int clip;  // clip index
	float seamAngle;
};

struct st_lwLine {
	short enabled;
	unsigned short flags;
	st_lwEParam size;
};

// ---- envelopes ----

struct st_lwKey {
	st_lwKey *next, *prev;
	float value;
	float time;
	unsigned int shape;  // "TCB ", "HERM", "BEZI", "BEZ2", "LINE" or "STEP"
	float tension;
	float continuity;
	float bias;
	float params[4];
};

// Shaders, channel filters and image or pixel filters.
struct st_lwPlugin {
	st_lwPlugin *next, *prev;
	char *order;
	char *name;
	int flags;
	void *data;  // the plug-in's private bytes
};

struct st_lwEnvelope {
	st_lwEnvelope *next, *prev;
	int index;
	int type;
	char *name;
	st_lwKey *keys;  // sorted by time
	int keyCount;
	int behavior[2];  // before the first key, after the last
	st_lwPlugin *channelFilters;
	int channelFilterCount;
};

// ---- clips ----

struct st_lwClipStill {
	char *name;
};

struct st_lwClipSeq {
	char *prefix;
	char *suffix;
	int digits;
	int flags;
	int offset;
	int start;
	int end;
};

struct st_lwClipAnim {
	char *name;
	char *server;
	void *data;
};

struct st_lwClip;

struct st_lwClipXRef {
	char *string;
	int index;
	st_lwClip *clip;  // not filled by the reader
};

struct st_lwClipCycle {
	char *name;
	int low;
	int high;
};

struct st_lwClip {
	st_lwClip *next, *prev;
	int index;
	unsigned int type;  // "STIL", "ISEQ", "ANIM", "XREF" or "STCC"
	union {
		st_lwClipStill still;
		st_lwClipSeq seq;
		st_lwClipAnim anim;
		st_lwClipXRef xref;
		st_lwClipCycle cycle;
	} source;
	float startTime;
	float duration;
	float frameRate;
	st_lwEParam contrast;
	st_lwEParam brightness;
	st_lwEParam saturation;
	st_lwEParam hue;
	st_lwEParam gamma;
	int negative;
	st_lwPlugin *imageFilters;
	int imageFilterCount;
	st_lwPlugin *pixelFilters;
	int pixelFilterCount;
};

// ---- textures ----

struct st_lwTMap {
	st_lwVParam size;
	st_lwVParam center;
	st_lwVParam rotation;
	st_lwVParam falloff;
	int falloffType;
	char *referenceObject;
	int coordinateSystem;
};

struct st_lwImageMap {
	int clip;        // clip index
	int projection;  // 0 planar, 1 cylindrical, 2 spherical, 3 cubic, 4 front
	char *vmapName;
	int axis;
	int wrapWidthType;
	int wrapHeightType;
	st_lwEParam wrapWidth;
	st_lwEParam wrapHeight;
	float antialiasStrength;
	int antialiasFlags;
	int pixelBlend;
	st_lwEParam sticky;
	st_lwEParam amplitude;
};

struct st_lwProcedural {
	int axis;
	float value[3];
	char *name;
	void *data;
};

struct st_lwGradKey {
	float value;
	float rgba[4];
};

struct st_lwGradient {
	char *parameterName;
	char *itemName;
	float start;
	float end;
	int repeat;
	st_lwGradKey *keys;
	short *interpolations;
	int keyCount;            // entries of keys
	int interpolationCount;  // entries of interpolations
};

struct st_lwTexture {
	st_lwTexture *next, *prev;
	char *order;
	unsigned int type;     // "IMAP", "PROC" or "GRAD"
	unsigned int channel;  // the surface channel the texture modulates
	st_lwEParam opacity;
	short opacityType;
	short enabled;
	short negative;
	short axis;
	union {  // by type
		st_lwImageMap imageMap;
		st_lwProcedural procedural;
		st_lwGradient gradient;
	};
	st_lwTMap mapping;
};

// ---- surfaces ----

struct st_lwSurface {
	st_lwSurface *next, *prev;
	char *name;  // the name polygon tags match
	char *sourceName;
	st_lwCParam color;
	st_lwTParam luminosity;
	st_lwTParam diffuse;
	st_lwTParam specularity;
	st_lwTParam glossiness;
	st_lwRMap reflection;
	st_lwRMap transparency;
	st_lwTParam eta;
	st_lwTParam translucency;
	st_lwTParam bump;
	float smoothingAngle;  // radians, 0 = no smoothing
	int sideFlags;
	float alpha;
	int alphaMode;
	st_lwEParam colorHighlight;
	st_lwEParam colorFilter;
	st_lwEParam additiveTransparency;
	st_lwEParam diffuseSharpness;
	st_lwEParam glow;
	st_lwLine line;
	st_lwPlugin *shaders;
	int shaderCount;
};

// ---- geometry ----

// One vertex map's value for a point or a polygon corner.
struct st_lwVMapPt {
	st_lwVMap *vmap;
	int index;  // the entry of the map that holds the value
};

struct st_lwPoint {
	float pos[3];
	int polygonCount;
	int *polygons;  // the layer's polygons that use the point, in polygon order
	int vmapCount;
	st_lwVMapPt *vmaps;
};

struct st_lwPolVert {
	int index;  // point index in the layer
	float normal[3];  // smoothed normal
	int vmapCount;
	st_lwVMapPt *vmaps;
};

struct st_lwPolygon {
	st_lwSurface *surface;  // while reading: the tag index (see lwPolygonTag)
	int part;               // tag index of the part name
	int smoothingGroup;
	int flags;              // the corner-count word with its low 10 bits cleared
	unsigned int type;      // polygon type; "FACE" for LWOB
	float normal[3];
	int vertexCount;
	st_lwPolVert *vertices;  // into the list's corner block, polygons in order
};

struct st_lwPointList {
	int count;
	int offset;  // the count before the last points chunk
	st_lwPoint *points;
};

// The corners of all polygons live in one block owned by the first polygon.
struct st_lwPolygonList {
	int count;
	int offset;  // the count before the last polygon chunk
	int vertexCount;
	int vertexOffset;
	st_lwPolygon *polygons;
};

struct st_lwVMap {
	st_lwVMap *next, *prev;
	char *name;
	unsigned int type;  // texture coordinates are "TXUV"
	int dimension;
	int count;
	int perPolygon;        // 1 for a per-corner map ("VMAD")
	int *pointIndexes;
	int *polygonIndexes;   // only for per-corner maps
	float **values;        // count pointers into one block; null when dimension is 0
	int offset;            // 0 from the reader; set by the model conversion
};

struct st_lwTagList {
	int count;
	int offset;  // the count before the last tags chunk
	char **tags;  // an empty tag is null
};

struct st_lwLayer {
	st_lwLayer *next, *prev;
	char *name;
	int index;
	int parent;
	int flags;
	float pivot[3];
	float bbox[6];  // minimum x, y, z, then maximum x, y, z
	st_lwPointList points;
	st_lwPolygonList polygons;
	int vmapCount;
	st_lwVMap *vmaps;
};

struct st_lwObject {
	int timeStamp;
	st_lwLayer *layers;  // never empty
	st_lwEnvelope *envelopes;
	st_lwClip *clips;
	st_lwSurface *surfaces;  // read surfaces, then defaults made for tags
	st_lwTagList tagList;
	int layerCount;
	int envelopeCount;
	int clipCount;
	int surfaceCount;
};

// ---- objects ----

// Reads an LWO2 or LWOB file through the file system. On failure gives null
// and, where the pointers are given, the code of the chunk being read and the
// file position reached.
st_lwObject *lwGetObject(const char *fileName, unsigned int *failID, int *failpos);
st_lwObject *lwGetObject5(const char *fileName, unsigned int *failID, int *failpos);
void lwFreeObject(st_lwObject *object);
void lwFreeLayer(st_lwLayer *layer);
void lwFreePoints(st_lwPointList *points);
void lwFreePolygons(st_lwPolygonList *polygons);
void lwFreeVMap(st_lwVMap *vmap);
void lwFreeTags(st_lwTagList *tags);

// The tag index a polygon's surface field holds while the file is read.
inline int lwPolygonTag(const st_lwPolygon &polygon) {
	return (int)(intptr_t)polygon.surface;
}
inline void lwSetPolygonTag(st_lwPolygon &polygon, int tag) {
	polygon.surface = (st_lwSurface *)(intptr_t)tag;
}

// ---- surfaces, textures, envelopes, clips ----

st_lwSurface *lwDefaultSurface();
st_lwSurface *lwGetSurface(kaFile *file, int size);
st_lwSurface *lwGetSurface5(kaFile *file, int size, st_lwObject *object);
st_lwTexture *lwGetTexture(kaFile *file, int blockSize, unsigned int type);
int lwGetTHeader(kaFile *file, int headerSize, st_lwTexture *texture);
int lwGetTMap(kaFile *file, int size, st_lwTMap *mapping);
// The type's part of a texture block; the mapping sub-chunk fills the
// texture's mapping.
int lwGetImageMap(kaFile *file, int size, st_lwTexture *texture);
int lwGetProcedural(kaFile *file, int size, st_lwTexture *texture);
int lwGetGradient(kaFile *file, int size, st_lwTexture *texture);
st_lwPlugin *lwGetShader(kaFile *file, int blockSize);
st_lwEnvelope *lwGetEnvelope(kaFile *file, int size);
st_lwClip *lwGetClip(kaFile *file, int size);
float evalEnvelope(const st_lwEnvelope *envelope, float time);

void lwFreeSurface(st_lwSurface *surface);
void lwFreeTexture(st_lwTexture *texture);
void lwFreePlugin(st_lwPlugin *plugin);
void lwFreeEnvelope(st_lwEnvelope *envelope);
void lwFreeClip(st_lwClip *clip);

const st_lwClip *lwFindClip(const st_lwClip *list, int index);
const st_lwEnvelope *lwFindEnvelope(const st_lwEnvelope *list, int index);

// ---- lists ----

template <class T>
void lwListAdd(T *&list, T *record) {
	if (!list) {
		list = record;
		return;
	}
	T *tail = list;
	while (tail->next) {
		tail = tail->next;
	}
	tail->next = record;
	record->prev = tail;
}

// Inserts before the first record that compares above the new one, so equal
// records keep their order of arrival.
template <class T>
void lwListInsert(T *&list, T *record, int (*compare)(const T *, const T *)) {
	T *prev = nullptr;
	T *at = list;
	while (at && compare(at, record) <= 0) {
		prev = at;
		at = at->next;
	}
	record->prev = prev;
	record->next = at;
	if (prev) {
		prev->next = record;
	} else {
		list = record;
	}
	if (at) {
		at->prev = record;
	}
}

template <class T>
void lwListFree(T *list, void (*freeRecord)(T *)) {
	while (list) {
		T *next = list->next;
		freeRecord(list);
		list = next;
	}
}

// ---- vectors of 3 floats ----

void cross(const float a[3], const float b[3], float out[3]);
float dot(const float a[3], const float b[3]);
void normalize(float v[3]);

// ---- big-endian readers ----

// The running byte count: a chunk reader sets it to 0 before a chunk or
// sub-chunk and compares it with the size afterwards. A failed read sets it to
// LW_FLEN_ERROR, and every reader gives 0 (null) while it holds that value.
const int LW_FLEN_ERROR = -9999;
void set_flen(int count);
int get_flen();

unsigned int getU1(kaFile *file);
int getI1(kaFile *file);
unsigned int getU2(kaFile *file);
int getI2(kaFile *file);
unsigned int getU4(kaFile *file);
int getI4(kaFile *file);
float getF4(kaFile *file);
int getVX(kaFile *file);
char *getS0(kaFile *file);
void *getbytes(kaFile *file, int size);
void skipbytes(kaFile *file, int size);

// The same over bytes in memory: each advances *bp and fails (without reading)
// when the value would run past end.
unsigned int sgetU1(const unsigned char **bp, const unsigned char *end);
int sgetI1(const unsigned char **bp, const unsigned char *end);
unsigned int sgetU2(const unsigned char **bp, const unsigned char *end);
int sgetI2(const unsigned char **bp, const unsigned char *end);
unsigned int sgetU4(const unsigned char **bp, const unsigned char *end);
int sgetI4(const unsigned char **bp, const unsigned char *end);
float sgetF4(const unsigned char **bp, const unsigned char *end);
int sgetVX(const unsigned char **bp, const unsigned char *end);
char *sgetS0(const unsigned char **bp, const unsigned char *end);
