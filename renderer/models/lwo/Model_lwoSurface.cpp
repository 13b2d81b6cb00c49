// LWO2 surfaces: the surface sub-chunks, texture blocks (header, mapping,
// image map, procedural, gradient) and shader blocks.
#include "kalib/services/File.h"
#include "renderer/models/lwo/Model_lwoLocal.h"

using namespace lw;

namespace {

// Codes compared with the value getU4 reads. A code that a reader below doesn't match changes
// nothing in the record, and SubChunkEnd then skips its bytes.
const unsigned int ID_COLR = lwId('C', 'O', 'L', 'R');
const unsigned int ID_LUMI = lwId('L', 'U', 'M', 'I');
const unsigned int ID_DIFF = lwId('D', 'I', 'F', 'F');
const unsigned int ID_SPEC = lwId('S', 'P', 'E', 'C');
const unsigned int ID_GLOS = lwId('G', 'L', 'O', 'S');
const unsigned int ID_REFL = lwId('R', 'E', 'F', 'L');
const unsigned int ID_TRAN = lwId('T', 'R', 'A', 'N');
const unsigned int ID_RIND = lwId('R', 'I', 'N', 'D');
const unsigned int ID_TRNL = lwId('T', 'R', 'N', 'L');
const unsigned int ID_BUMP = lwId('B', 'U', 'M', 'P');
const unsigned int ID_RFOP = lwId('R', 'F', 'O', 'P');
const unsigned int ID_TROP = lwId('T', 'R', 'O', 'P');
const unsigned int ID_RIMG = lwId('R', 'I', 'M', 'G');
const unsigned int ID_TIMG = lwId('T', 'I', 'M', 'G');
const unsigned int ID_RSAN = lwId('R', 'S', 'A', 'N');
const unsigned int ID_SMAN = lwId('S', 'M', 'A', 'N');
const unsigned int ID_SIDE = lwId('S', 'I', 'D', 'E');
const unsigned int ID_CLRH = lwId('C', 'L', 'R', 'H');
const unsigned int ID_CLRF = lwId('C', 'L', 'R', 'F');
const unsigned int ID_ADTR = lwId('A', 'D', 'T', 'R');
const unsigned int ID_SHRP = lwId('S', 'H', 'R', 'P');
const unsigned int ID_GVAL = lwId('G', 'V', 'A', 'L');
const unsigned int ID_LINE = lwId('L', 'I', 'N', 'E');
const unsigned int ID_ALPH = lwId('A', 'L', 'P', 'H');
const unsigned int ID_AVAL = lwId('A', 'V', 'A', 'L');
const unsigned int ID_BLOK = lwId('B', 'L', 'O', 'K');
const unsigned int ID_CHAN = lwId('C', 'H', 'A', 'N');
const unsigned int ID_OPAC = lwId('O', 'P', 'A', 'C');
const unsigned int ID_SIZE = lwId('S', 'I', 'Z', 'E');
const unsigned int ID_CNTR = lwId('C', 'N', 'T', 'R');
const unsigned int ID_ROTA = lwId('R', 'O', 'T', 'A');
const unsigned int ID_FALL = lwId('F', 'A', 'L', 'L');
const unsigned int ID_OREF = lwId('O', 'R', 'E', 'F');
const unsigned int ID_CSYS = lwId('C', 'S', 'Y', 'S');
const unsigned int ID_PROJ = lwId('P', 'R', 'O', 'J');
const unsigned int ID_VMAP = lwId('V', 'M', 'A', 'P');
const unsigned int ID_IMAG = lwId('I', 'M', 'A', 'G');
const unsigned int ID_WRAP = lwId('W', 'R', 'A', 'P');
const unsigned int ID_WRPW = lwId('W', 'R', 'P', 'W');
const unsigned int ID_WRPH = lwId('W', 'R', 'P', 'H');
const unsigned int ID_AAST = lwId('A', 'A', 'S', 'T');
const unsigned int ID_PIXB = lwId('P', 'I', 'X', 'B');
const unsigned int ID_STCK = lwId('S', 'T', 'C', 'K');
const unsigned int ID_TAMP = lwId('T', 'A', 'M', 'P');
const unsigned int ID_VALU = lwId('V', 'A', 'L', 'U');
const unsigned int ID_PNAM = lwId('P', 'N', 'A', 'M');
const unsigned int ID_INAM = lwId('I', 'N', 'A', 'M');
const unsigned int ID_GRST = lwId('G', 'R', 'S', 'T');
const unsigned int ID_GREN = lwId('G', 'R', 'E', 'N');
const unsigned int ID_GRPT = lwId('G', 'R', 'P', 'T');
const unsigned int ID_FKEY = lwId('F', 'K', 'E', 'Y');
const unsigned int ID_IKEY = lwId('I', 'K', 'E', 'Y');

// No check is needed between the reads: a failed one gives 0 and leaves the error in the count,
// which makes SubChunkEnd fail the record afterwards. The envelope index takes 2 or 4 bytes, so
// the pair is 6 or 8 bytes long.
void ReadEParam(kaFile *file, st_lwEParam *p) {
	p->value = getF4(file);
	p->envelope = getVX(file);
}

void ReadVParam(kaFile *file, st_lwVParam *p) {
	for (int k = 0; k < 3; k++) {
		p->value[k] = getF4(file);
	}
	p->envelope = getVX(file);
}

// Only the value and the envelope are written. The texture list is left alone, so a channel's
// sub-chunk may come after blocks that already added textures to it.
void ReadTParam(kaFile *file, st_lwTParam *p) {
	p->value = getF4(file);
	p->envelope = getVX(file);
}

// ---- texture blocks ----

bool ReadTMapChunk(kaFile *file, unsigned int id, int, st_lwTMap *mapping) {
	if (id == ID_SIZE) {
		ReadVParam(file, &mapping->size);
	} else if (id == ID_CNTR) {
		ReadVParam(file, &mapping->center);
	} else if (id == ID_ROTA) {
		ReadVParam(file, &mapping->rotation);
	} else if (id == ID_FALL) {
		mapping->falloffType = (int)getU2(file);
		ReadVParam(file, &mapping->falloff);
	} else if (id == ID_OREF) {
		// An empty name reads as null, so a repeated sub-chunk can also clear the reference set by
		// an earlier one.
		Replace(mapping->referenceObject, getS0(file));
	} else if (id == ID_CSYS) {
		mapping->coordinateSystem = (int)getU2(file);
	}
	// True even after a failed read; the sticky error in the count is what stops the walk, in
	// SubChunkEnd.
	return true;
}

// Runs a texture part's sub-chunks and leaves in the count the bytes it used.
template <class T>
int ReadPart(kaFile *file, int size, T *record, SubChunkReader<T> read) {
	const int start = file->Tell();
	if (!ReadSubChunks(file, start, size, record, read)) {
		// The count need not hold the error value here, for example when a sub-chunk read more
		// than its size. Callers must go by the return value, not by get_flen().
		return 0;
	}
	// ReadSubChunks restarts the count for each sub-chunk, so the total is taken from the file
	// position. A part nested in another sub-chunk, such as "TMAP", needs this total: the outer
	// SubChunkEnd uses it to find how much is left to skip.
	set_flen(file->Tell() - start);
	return 1;
}

bool ReadImageMapChunk(kaFile *file, unsigned int id, int size, st_lwTexture *texture) {
	st_lwImageMap &map = texture->imageMap;
	if (id == ID_TMAP) {
		// The mapping is itself a run of sub-chunks, so this walks one level deeper, and a failure
		// there fails the whole texture.
		return lwGetTMap(file, size, &texture->mapping) != 0;
	}
	if (id == ID_PROJ) {
		map.projection = (int)getU2(file);
	} else if (id == ID_VMAP) {
		Replace(map.vmapName, getS0(file));
	} else if (id == ID_AXIS) {
		map.axis = (int)getU2(file);
	} else if (id == ID_IMAG) {
		map.clip = getVX(file);
	} else if (id == ID_WRAP) {
		map.wrapWidthType = (int)getU2(file);
		map.wrapHeightType = (int)getU2(file);
	} else if (id == ID_WRPW) {
		ReadEParam(file, &map.wrapWidth);
	} else if (id == ID_WRPH) {
		ReadEParam(file, &map.wrapHeight);
	} else if (id == ID_AAST) {
		map.antialiasFlags = (int)getU2(file);
		map.antialiasStrength = getF4(file);
	} else if (id == ID_PIXB) {
		map.pixelBlend = (int)getU2(file);
	} else if (id == ID_STCK) {
		ReadEParam(file, &map.sticky);
	} else if (id == ID_TAMP) {
		ReadEParam(file, &map.amplitude);
	}
	return true;
}

bool ReadProceduralChunk(kaFile *file, unsigned int id, int size, st_lwTexture *texture) {
	st_lwProcedural &proc = texture->procedural;
	if (id == ID_TMAP) {
		return lwGetTMap(file, size, &texture->mapping) != 0;
	}
	if (id == ID_AXIS) {
		proc.axis = (int)getU2(file);
	} else if (id == ID_VALU) {
		proc.value[0] = getF4(file);
		// The size tells how many values follow: 4 bytes hold one, 8 hold two and 12 hold three.
		// Values not present keep what they had, which is 0 in a new texture.
		if (size >= 8) {
			proc.value[1] = getF4(file);
		}
		if (size >= 12) {
			proc.value[2] = getF4(file);
		}
	} else if (id == ID_FUNC) {
		Replace(proc.name, getS0(file));
		// Must come after the name, since RestOfSubChunk works out the remainder from the count
		// the name left: with a size of 20 and a name of 12 bytes, 8 bytes of data follow.
		Replace(proc.data, RestOfSubChunk(file, size));
	}
	return true;
}

bool ReadGradientChunk(kaFile *file, unsigned int id, int size, st_lwTexture *texture) {
	st_lwGradient &grad = texture->gradient;
	if (id == ID_TMAP) {
		return lwGetTMap(file, size, &texture->mapping) != 0;
	}
	if (id == ID_PNAM) {
		Replace(grad.parameterName, getS0(file));
	} else if (id == ID_INAM) {
		Replace(grad.itemName, getS0(file));
	} else if (id == ID_GRST) {
		grad.start = getF4(file);
	} else if (id == ID_GREN) {
		grad.end = getF4(file);
	} else if (id == ID_GRPT) {
		grad.repeat = (int)getU2(file);
	} else if (id == ID_FKEY) {
		// The sub-chunk may come twice, so the earlier array is released; keys is assigned again
		// before anything can return.
		Mem_Free(grad.keys);
		// A key is five 4-byte floats, a value and four colour components. A size of 60 gives 3
		// keys; 50 gives 2, and SubChunkEnd skips the last 10 bytes.
		grad.keyCount = size / 20;
		grad.keys = static_cast<st_lwGradKey *>(ClearedArray(grad.keyCount, sizeof(st_lwGradKey)));
		// Null with a count of 0 is just an empty array. Null with a positive count is a failed
		// allocation, and the count is zeroed so that it agrees with the missing array.
		if (grad.keyCount && !grad.keys) {
			grad.keyCount = 0;
			return false;
		}
		for (int i = 0; i < grad.keyCount; i++) {
			grad.keys[i].value = getF4(file);
			for (int k = 0; k < 4; k++) {
				grad.keys[i].rgba[k] = getF4(file);
			}
		}
	} else if (id == ID_IKEY) {
		Mem_Free(grad.interpolations);
		// Two bytes an entry, with the same handling of an empty or failed array as for the keys.
		grad.interpolationCount = size / 2;
		grad.interpolations = static_cast<short *>(ClearedArray(grad.interpolationCount, sizeof(short)));
		if (grad.interpolationCount && !grad.interpolations) {
			grad.interpolationCount = 0;
			return false;
		}
		for (int i = 0; i < grad.interpolationCount; i++) {
			grad.interpolations[i] = (short)getU2(file);
		}
	}
	return true;
}

bool ReadTHeaderChunk(kaFile *file, unsigned int id, int, st_lwTexture *texture) {
	if (id == ID_CHAN) {
		texture->channel = getU4(file);
	} else if (id == ID_OPAC) {
		texture->opacityType = (short)getU2(file);
		ReadEParam(file, &texture->opacity);
	} else if (id == ID_ENAB) {
		texture->enabled = (short)getU2(file);
	} else if (id == ID_NEGA) {
		texture->negative = (short)getU2(file);
	} else if (id == ID_AXIS) {
		// This is the texture's own axis from the header, kept apart from the axis that an image
		// map or procedural part stores for itself.
		texture->axis = (short)getU2(file);
	}
	return true;
}

// ---- surfaces ----

int CompareOrder(const char *a, const char *b) {
	// An empty order string is read as null, which strcmp can't take; treating it as "" sorts it
	// ahead of the others.
	return strcmp(a ? a : "", b ? b : "");
}

int CompareTextures(const st_lwTexture *a, const st_lwTexture *b) {
	return CompareOrder(a->order, b->order);
}

int ComparePlugins(const st_lwPlugin *a, const st_lwPlugin *b) {
	return CompareOrder(a->order, b->order);
}

// The texture list of the surface channel a texture modulates, or null.
st_lwTexture **ChannelTextures(st_lwSurface *surface, unsigned int channel) {
	// Built on each call because it holds addresses inside this particular surface. The address of
	// the list head is returned, not the head itself, so that lwListInsert can put a texture in
	// front. Its channels should match the lists lwFreeSurface releases.
	const struct {
		unsigned int id;
		st_lwTexture **list;
	} channels[] = {
		{ID_COLR, &surface->color.textures},
		{ID_LUMI, &surface->luminosity.textures},
		{ID_DIFF, &surface->diffuse.textures},
		{ID_SPEC, &surface->specularity.textures},
		{ID_GLOS, &surface->glossiness.textures},
		{ID_REFL, &surface->reflection.value.textures},
		{ID_TRAN, &surface->transparency.value.textures},
		{ID_RIND, &surface->eta.textures},
		{ID_TRNL, &surface->translucency.textures},
		{ID_BUMP, &surface->bump.textures},
	};
	for (const auto &c : channels) {
		if (c.id == channel) {
			return c.list;
		}
	}
	return nullptr;
}

// A "BLOK" sub-chunk: a texture or a shader, other block types skipped.
bool ReadBlock(kaFile *file, int size, st_lwSurface *surface) {
	const unsigned int type = getU4(file);
	if (get_flen() == LW_FLEN_ERROR) {
		return false;
	}
	if (type == ID_IMAP || type == ID_PROC || type == ID_GRAD) {
		// The 4 bytes of the type code are already read, so the texture gets the block size
		// without them.
		st_lwTexture *texture = lwGetTexture(file, size - 4, type);
		if (!texture) {
			return false;
		}
		// The channel is known only once the texture's header has been read, so the list is chosen
		// after the whole texture is loaded.
		st_lwTexture **list = ChannelTextures(surface, texture->channel);
		if (list) {
			lwListInsert(*list, texture, CompareTextures);
		} else {
			// A channel without a list isn't an error: the texture is dropped, but its bytes are
			// still counted below and the surface goes on loading.
			lwFreeTexture(texture);
		}
		// lwGetTexture leaves the bytes it used in the count; the type code's 4 are added so that
		// the count covers the block from its start. A texture of 96 bytes makes it 100.
		set_flen(4 + get_flen());
	} else if (type == ID_SHDR) {
		st_lwPlugin *shader = lwGetShader(file, size - 4);
		if (!shader) {
			return false;
		}
		// From here the surface owns the shader, and lwFreeSurface releases it with the list.
		lwListInsert(surface->shaders, shader, ComparePlugins);
		surface->shaderCount++;
		set_flen(4 + get_flen());
	}
	// For any other type the count is still 4, so SubChunkEnd skips the remaining size - 4 bytes.
	return true;
}

// The float-and-envelope sub-chunks of a surface, by code.
st_lwEParam *SurfaceEParam(st_lwSurface *s, unsigned int id) {
	if (id == ID_CLRH) return &s->colorHighlight;
	if (id == ID_CLRF) return &s->colorFilter;
	if (id == ID_ADTR) return &s->additiveTransparency;
	if (id == ID_SHRP) return &s->diffuseSharpness;
	if (id == ID_GVAL) return &s->glow;
	return nullptr;
}

// Finds the parameters that also carry a texture list. Null means the code belongs to another kind
// of sub-chunk, and ReadSurfaceChunk goes on to its next test.
st_lwTParam *SurfaceTParam(st_lwSurface *s, unsigned int id) {
	if (id == ID_LUMI) return &s->luminosity;
	if (id == ID_DIFF) return &s->diffuse;
	if (id == ID_SPEC) return &s->specularity;
	if (id == ID_GLOS) return &s->glossiness;
	if (id == ID_RIND) return &s->eta;
	if (id == ID_TRNL) return &s->translucency;
	if (id == ID_BUMP) return &s->bump;
	if (id == ID_REFL) return &s->reflection.value;
	if (id == ID_TRAN) return &s->transparency.value;
	return nullptr;
}

// The presence of the sub-chunk is what enables lines. The flags, size and envelope are read only
// as far as the sub-chunk reaches: 2 bytes hold the flags alone, 6 add the size and 8 the
// envelope. Fields left out keep their earlier values.
void ReadLine(kaFile *file, int size, st_lwLine *line) {
	line->enabled = 1;
	if (size >= 2) {
		line->flags = (unsigned short)getU2(file);
	}
	if (size >= 6) {
		line->size.value = getF4(file);
	}
	if (size >= 8) {
		line->size.envelope = getVX(file);
	}
}

bool ReadSurfaceChunk(kaFile *file, unsigned int id, int size, st_lwSurface *s) {
	// The two lookups match different codes, so their order doesn't matter. A field whose
	// sub-chunk never comes keeps its value from lwDefaultSurface.
	if (st_lwTParam *p = SurfaceTParam(s, id)) {
		ReadTParam(file, p);
	} else if (st_lwEParam *e = SurfaceEParam(s, id)) {
		ReadEParam(file, e);
	} else if (id == ID_COLR) {
		for (int k = 0; k < 3; k++) {
			s->color.rgb[k] = getF4(file);
		}
		s->color.envelope = getVX(file);
	} else if (id == ID_RFOP || id == ID_TROP) {
		(id == ID_RFOP ? s->reflection : s->transparency).options = (int)getU2(file);
	} else if (id == ID_RIMG || id == ID_TIMG) {
		(id == ID_RIMG ? s->reflection : s->transparency).clip = getVX(file);
	} else if (id == ID_RSAN) {
		s->reflection.seamAngle = getF4(file);
	} else if (id == ID_SMAN) {
		s->smoothingAngle = getF4(file);
	} else if (id == ID_SIDE) {
		s->sideFlags = (int)getU2(file);
	} else if (id == ID_LINE) {
		ReadLine(file, size, &s->line);
	} else if (id == ID_ALPH) {
		s->alphaMode = (int)getU2(file);
		s->alpha = getF4(file);
	} else if (id == ID_AVAL) {
		s->alpha = getF4(file);
	} else if (id == ID_BLOK) {
		// The one branch that can return false itself; a block that fails to load makes
		// lwGetSurface give up the whole surface.
		return ReadBlock(file, size, s);
	}
	return true;
}

}  // namespace

int lwGetTMap(kaFile *file, int size, st_lwTMap *mapping) {
	return ReadPart(file, size, mapping, ReadTMapChunk);
}

int lwGetImageMap(kaFile *file, int size, st_lwTexture *texture) {
	return ReadPart(file, size, texture, ReadImageMapChunk);
}

int lwGetProcedural(kaFile *file, int size, st_lwTexture *texture) {
	return ReadPart(file, size, texture, ReadProceduralChunk);
}

int lwGetGradient(kaFile *file, int size, st_lwTexture *texture) {
	return ReadPart(file, size, texture, ReadGradientChunk);
}

// headerSize covers the order string and the header's sub-chunks, but not the 2-byte size field
// that lwGetTexture read before the call.
int lwGetTHeader(kaFile *file, int headerSize, st_lwTexture *texture) {
	const int start = file->Tell();
	set_flen(0);
	Replace(texture->order, getS0(file));
	// The order may rightly be null, so failure is judged by the count.
	if (get_flen() == LW_FLEN_ERROR) {
		return 0;
	}
	// The order string has used part of the header: with 40 bytes in all and 4 for the string, 36
	// are left for sub-chunks.
	return ReadPart(file, headerSize - (file->Tell() - start), texture, ReadTHeaderChunk) ? 1 : 0;
}

st_lwTexture *lwGetTexture(kaFile *file, int blockSize, unsigned int type) {
	st_lwTexture *texture = static_cast<st_lwTexture *>(Mem_ClearedAlloc(sizeof(st_lwTexture)));
	if (!texture) {
		return nullptr;
	}
	const int start = file->Tell();
	// Set before anything is read because lwFreeTexture goes by the type, also when a failure
	// below discards a half-read texture.
	texture->type = type;
	// Defaults for sub-chunks that may not come: unit size, enabled and full opacity. Everything
	// else starts at 0 from the cleared block.
	texture->mapping.size.value[0] = texture->mapping.size.value[1] = texture->mapping.size.value[2] = 1.0f;
	texture->enabled = 1;
	texture->opacity.value = 1.0f;
	set_flen(0);
	const int headerSize = (int)getU2(file);
	bool ok = get_flen() != LW_FLEN_ERROR && lwGetTHeader(file, headerSize, texture);
	const int rest = (unsigned short)(blockSize - headerSize - 6);
	if (ok) {
		if (type == ID_IMAP) {
			ok = lwGetImageMap(file, rest, texture) != 0;
		} else if (type == ID_PROC) {
			ok = lwGetProcedural(file, rest, texture) != 0;
		} else if (type == ID_GRAD) {
			ok = lwGetGradient(file, rest, texture) != 0;
		} else {
			set_flen(0);
			skipbytes(file, rest);
			ok = get_flen() != LW_FLEN_ERROR;
		}
	}
	if (!ok) {
		lwFreeTexture(texture);
		return nullptr;
	}
	// The parts each left their own count, so the total is taken again from the start, header size
	// field included. ReadBlock relies on that when it adds the type code.
	set_flen(file->Tell() - start);
	return texture;
}

namespace {

bool ReadShaderChunk(kaFile *file, unsigned int id, int size, st_lwPlugin *shader) {
	if (id == ID_FUNC) {
		Replace(shader->name, getS0(file));
		// As with a procedural texture, the data is whatever follows the name, so the name has to
		// be read first.
		Replace(shader->data, RestOfSubChunk(file, size));
	}
	return true;
}

// Walks a shader header's sub-chunks for "ENAB"; false when one fails.
bool ReadShaderHeader(kaFile *file, int left, st_lwPlugin *shader) {
	while (left > 0) {
		unsigned int id;
		int size;
		if (!SubChunkHeader(file, &id, &size)) {
			return false;
		}
		// A sub-chunk uses its 6-byte header and its padded size. One that runs past the header
		// makes left negative, which ends the loop too.
		left -= 6 + size;
		set_flen(0);
		if (id == ID_ENAB && size >= 2) {
			shader->flags = (int)getU2(file);
			// The walk stops at the first "ENAB". Header sub-chunks after it fall to the walk in
			// lwGetShader, which passes over codes other than "FUNC".
			return SubChunkEnd(file, size);
		}
		if (!SubChunkEnd(file, size)) {
			return false;
		}
	}
	return true;
}

}  // namespace

st_lwPlugin *lwGetShader(kaFile *file, int blockSize) {
	st_lwPlugin *shader = static_cast<st_lwPlugin *>(Mem_ClearedAlloc(sizeof(st_lwPlugin)));
	if (!shader) {
		return nullptr;
	}
	const int start = file->Tell();
	set_flen(0);
	const int headerSize = (int)getU2(file);
	shader->order = getS0(file);
	// The count includes the 2 bytes of the size field, which headerSize doesn't. With a
	// headerSize of 10 and an order string of 2 bytes the count is 4, leaving 10 - 2 = 8: one
	// "ENAB" with its 6-byte header and 2 bytes of flags.
	bool ok = get_flen() != LW_FLEN_ERROR && ReadShaderHeader(file, headerSize - (get_flen() - 2), shader);
	// ReadSubChunks reads a first header whatever the size, so a block that ends with its header
	// must not get there.
	if (ok && file->Tell() - start < blockSize) {
		// start is the beginning of the block, so the header's bytes count towards blockSize.
		ok = ReadSubChunks(file, start, blockSize, shader, ReadShaderChunk);
	}
	if (!ok) {
		lwFreePlugin(shader);
		return nullptr;
	}
	set_flen(file->Tell() - start);
	return shader;
}

// Returns a surface the caller owns, or null if the allocation, a name or a sub-chunk fails;
// nothing half-read is handed out. On success the count covers just the last sub-chunk, so a
// caller needing the total must use the file position.
st_lwSurface *lwGetSurface(kaFile *file, int size) {
	st_lwSurface *surface = lwDefaultSurface();
	if (!surface) {
		return nullptr;
	}
	// Taken before the names because size includes them.
	const int start = file->Tell();
	set_flen(0);
	surface->name = getS0(file);
	surface->sourceName = getS0(file);
	// Either name may be null for an empty string, so the count decides whether reading them
	// failed.
	if (get_flen() == LW_FLEN_ERROR || !ReadSubChunks(file, start, size, surface, ReadSurfaceChunk)) {
		lwFreeSurface(surface);
		return nullptr;
	}
	return surface;
}
