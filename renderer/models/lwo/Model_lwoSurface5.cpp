// LWOB surfaces: the older sub-chunks, whose values are converted to the LWO2
// model, with the textures, image clips and velocity envelopes they imply.
#include <cmath>

#include "kalib/services/File.h"
#include "renderer/models/lwo/Model_lwoLocal.h"

using namespace lw;

namespace {

const unsigned int ID_COLR = lwId('C', 'O', 'L', 'R');
const unsigned int ID_FLAG = lwId('F', 'L', 'A', 'G');
const unsigned int ID_LUMI = lwId('L', 'U', 'M', 'I');
const unsigned int ID_DIFF = lwId('D', 'I', 'F', 'F');
const unsigned int ID_SPEC = lwId('S', 'P', 'E', 'C');
const unsigned int ID_REFL = lwId('R', 'E', 'F', 'L');
const unsigned int ID_TRAN = lwId('T', 'R', 'A', 'N');
const unsigned int ID_VLUM = lwId('V', 'L', 'U', 'M');
const unsigned int ID_VDIF = lwId('V', 'D', 'I', 'F');
const unsigned int ID_VSPC = lwId('V', 'S', 'P', 'C');
const unsigned int ID_GLOS = lwId('G', 'L', 'O', 'S');
const unsigned int ID_SMAN = lwId('S', 'M', 'A', 'N');
const unsigned int ID_RFLT = lwId('R', 'F', 'L', 'T');
const unsigned int ID_RIMG = lwId('R', 'I', 'M', 'G');
const unsigned int ID_RSAN = lwId('R', 'S', 'A', 'N');
const unsigned int ID_RIND = lwId('R', 'I', 'N', 'D');
const unsigned int ID_CTEX = lwId('C', 'T', 'E', 'X');
const unsigned int ID_DTEX = lwId('D', 'T', 'E', 'X');
const unsigned int ID_LTEX = lwId('L', 'T', 'E', 'X');
const unsigned int ID_RTEX = lwId('R', 'T', 'E', 'X');
const unsigned int ID_STEX = lwId('S', 'T', 'E', 'X');
const unsigned int ID_TTEX = lwId('T', 'T', 'E', 'X');
const unsigned int ID_BTEX = lwId('B', 'T', 'E', 'X');
const unsigned int ID_TFLG = lwId('T', 'F', 'L', 'G');
const unsigned int ID_TSIZ = lwId('T', 'S', 'I', 'Z');
const unsigned int ID_TCTR = lwId('T', 'C', 'T', 'R');
const unsigned int ID_TFAL = lwId('T', 'F', 'A', 'L');
const unsigned int ID_TVEL = lwId('T', 'V', 'E', 'L');
const unsigned int ID_TCLR = lwId('T', 'C', 'L', 'R');
const unsigned int ID_TVAL = lwId('T', 'V', 'A', 'L');
const unsigned int ID_TAMP = lwId('T', 'A', 'M', 'P');
const unsigned int ID_TIMG = lwId('T', 'I', 'M', 'G');
const unsigned int ID_TAAS = lwId('T', 'A', 'A', 'S');
const unsigned int ID_TREF = lwId('T', 'R', 'E', 'F');
const unsigned int ID_TOPC = lwId('T', 'O', 'P', 'C');
const unsigned int ID_TFP0 = lwId('T', 'F', 'P', '0');
const unsigned int ID_TFP1 = lwId('T', 'F', 'P', '1');
const unsigned int ID_SDAT = lwId('S', 'D', 'A', 'T');

// What an LWOB surface's sub-chunks build on: the object for clips and
// envelopes, the texture and shader the modifier sub-chunks apply to.
struct Surface5 {
	st_lwSurface *surface;
	st_lwObject *object;
	// Null until the first texture sub-chunk arrives, then the latest one. The surface's own
	// texture list holds the texture; this pointer only tells modifiers such as TSIZ where to
	// write.
	st_lwTexture *texture;
	// Null until the first SHDR. An SDAT fills in the shader this points at, so it has to come
	// after its SHDR.
	st_lwPlugin *shader;
};

// A clip for an image name: an image sequence when the name carries the
// "(sequence)" marker, else a still. The clip takes the name.
int AddClip(char *name, st_lwObject *object) {
	st_lwClip *clip = static_cast<st_lwClip *>(Mem_ClearedAlloc(sizeof(st_lwClip)));
	// The name belongs to this function from the call on, so it is released here too when no clip
	// can hold it.
	if (!clip) {
		Mem_Free(name);
		return 0;
	}
	clip->contrast.value = 1.0f;
	clip->brightness.value = 1.0f;
	clip->saturation.value = 1.0f;
	clip->gamma.value = 1.0f;
	// A null name is accepted and gives a still clip without a name.
	char *marker = name ? strstr(name, "(sequence)") : nullptr;
	// For "water (sequence)" the marker starts at index 6, so the cut lands on the space at index
	// 5 and the prefix is "water". A marker at the very start has nothing in front of it, so the
	// cut lands on the marker itself and the prefix is empty.
	if (marker) {
		// the name ends before the separator in front of the marker
		marker[marker > name ? -1 : 0] = '\0';
		clip->type = lwId('I', 'S', 'E', 'Q');
		clip->source.seq.prefix = name;
		clip->source.seq.digits = 3;
	} else {
		clip->type = lwId('S', 'T', 'I', 'L');
		clip->source.still.name = name;
	}
	// Counting before numbering makes the first clip 1, which leaves 0 free as the failure result
	// that the TIMG and RIMG readers test for.
	object->clipCount++;
	clip->index = object->clipCount;
	lwListAdd(object->clips, clip);
	return clip->index;
}

// Three envelopes that move a texture's centre by a velocity per axis.
int AddVelocityEnvelopes(const float center[3], const float velocity[3], st_lwObject *object) {
	for (int k = 0; k < 3; k++) {
		st_lwEnvelope *env = static_cast<st_lwEnvelope *>(Mem_ClearedAlloc(sizeof(st_lwEnvelope)));
		st_lwKey *first = static_cast<st_lwKey *>(Mem_ClearedAlloc(sizeof(st_lwKey)));
		st_lwKey *second = static_cast<st_lwKey *>(Mem_ClearedAlloc(sizeof(st_lwKey)));
		char name[] = "Position.X";
		// The last letter before the terminator becomes X, Y or Z as k runs from 0 to 2.
		name[sizeof(name) - 2] = (char)('X' + k);
		if (env) {
			env->name = CopyString(name);
		}
		// One test covers all four allocations of this axis; -1 tells the caller that there is no
		// envelope to refer to.
		if (!env || !first || !second || !env->name) {
			lwFreeEnvelope(env);
			Mem_Free(first);
			Mem_Free(second);
			return -1;
		}
		// The object's count is not raised until all three envelopes exist, so k has to be part of
		// the index. With 4 envelopes already there, the new ones are 5, 6 and 7.
		env->index = object->envelopeCount + 1 + k;
		env->type = 0x301 + k;
		env->behavior[0] = env->behavior[1] = 5;
		first->shape = second->shape = lwId('L', 'I', 'N', 'E');
		// Two linear keys describe the motion: the centre at time 0 (the key's memory is cleared)
		// and the moved centre at time 1. A centre of 2 with a velocity of 0.1 goes from 2 to 2 +
		// 0.1 x 30 = 5.
		first->value = center[k];
		second->time = 1.0f;
		second->value = center[k] + velocity[k] * 30.0f;
		lwListAdd(env->keys, first);
		lwListAdd(env->keys, second);
		env->keyCount = 2;
		lwListAdd(object->envelopes, env);
	}
	object->envelopeCount += 3;
	// Gives the index of the X envelope; Y and Z follow it directly. With 4 envelopes before, the
	// count is now 7 and the result is 5.
	return object->envelopeCount - 2;
}

// A texture from an LWOB texture-type text, which it takes.
st_lwTexture *TextureFromText(char *text) {
	st_lwTexture *texture = static_cast<st_lwTexture *>(Mem_ClearedAlloc(sizeof(st_lwTexture)));
	if (!texture) {
		Mem_Free(text);
		return nullptr;
	}
	// The memory starts cleared, so just the fields whose neutral value is not zero are set: unit
	// size, full opacity and enabled.
	texture->mapping.size.value[0] = texture->mapping.size.value[1] = texture->mapping.size.value[2] = 1.0f;
	texture->opacity.value = 1.0f;
	texture->enabled = 1;
	if (text && strstr(text, "Image Map")) {
		texture->type = ID_IMAP;
		const char *projections[] = {"Planar", "Cylindrical", "Spherical", "Cubic", "Front"};
		// The first match wins and its place in the array is the stored number, so "Cubic Image
		// Map" gives 3. The order of the names therefore matters. A text naming none of them keeps
		// 0, the same as "Planar".
		for (int i = 0; i < 5; i++) {
			if (strstr(text, projections[i])) {
				texture->imageMap.projection = i;
				break;
			}
		}
		texture->imageMap.antialiasStrength = 1.0f;
		texture->imageMap.amplitude.value = 1.0f;
		Mem_Free(text);
	} else {
		texture->type = ID_PROC;
		// The text lives on as the procedural's name, whereas an image map needs it just for the
		// tests above and frees it. A null text also ends up here.
		texture->procedural.name = text;
	}
	return texture;
}

// Returns the address of the list head, not the head itself, so that a first texture can be linked
// into an empty list. Null tells ReadSurface5Chunk that the id is not a texture sub-chunk.
st_lwTexture **TextureList(st_lwSurface *s, unsigned int id) {
	if (id == ID_CTEX) return &s->color.textures;
	if (id == ID_DTEX) return &s->diffuse.textures;
	if (id == ID_LTEX) return &s->luminosity.textures;
	if (id == ID_RTEX) return &s->reflection.value.textures;
	if (id == ID_STEX) return &s->specularity.textures;
	if (id == ID_TTEX) return &s->transparency.value.textures;
	if (id == ID_BTEX) return &s->bump.textures;
	return nullptr;
}

// The V ids share their target with the plain ones, so when a file has both LUMI and VLUM the
// later one stands. Null means the id carries no intensity.
float *IntensityValue(st_lwSurface *s, unsigned int id) {
	if (id == ID_LUMI || id == ID_VLUM) return &s->luminosity.value;
	if (id == ID_DIFF || id == ID_VDIF) return &s->diffuse.value;
	if (id == ID_SPEC || id == ID_VSPC) return &s->specularity.value;
	if (id == ID_REFL) return &s->reflection.value.value;
	if (id == ID_TRAN) return &s->transparency.value.value;
	return nullptr;
}

// Bits only switch things on; a clear bit leaves what the surface already has. A value of 260 (256
// + 4) sets the side flags and the smoothing angle, and an SMAN that follows replaces that angle.
void ReadFlags(kaFile *file, st_lwSurface *s) {
	const unsigned int flags = getU2(file);
	if (flags & 4) s->smoothingAngle = 1.56207f;
	if (flags & 8) s->colorHighlight.value = 1.0f;
	if (flags & 16) s->colorFilter.value = 1.0f;
	if (flags & 128) s->diffuseSharpness.value = 0.5f;
	if (flags & 256) s->sideFlags = 3;
	if (flags & 512) s->additiveTransparency.value = 1.0f;
}

void ReadTextureFlags(kaFile *file, st_lwTexture *t) {
	const unsigned int flags = getU2(file);
	// The highest axis bit wins: 6 has both bits 4 and 2 set and gives axis 2, while none of the
	// bits gives 0.
	const int axis = (flags & 4) ? 2 : (flags & 2) ? 1 : 0;
	t->axis = (short)axis;
	if (t->type == ID_IMAP) {
		t->imageMap.axis = axis;
	} else {
		t->procedural.axis = axis;
	}
	if (flags & 8) t->mapping.coordinateSystem = 1;
	if (flags & 16) t->negative = 1;
	if (t->type == ID_IMAP) {
		if (flags & 32) t->imageMap.pixelBlend = 1;
		if (flags & 64) {
			t->imageMap.antialiasStrength = 1.0f;
			t->imageMap.antialiasFlags = 1;
		}
	}
}

// Sub-chunks that modify the current texture. Image-map and procedural
// fields are only set on textures of that kind.
void ReadTextureModifier(kaFile *file, unsigned int id, int size, Surface5 *s, bool *ok) {
	// ReadSurface5Chunk calls this only with a current texture, so the pointer is not tested
	// again.
	st_lwTexture *t = s->texture;
	const bool image = t->type == ID_IMAP;
	const bool procedural = t->type == ID_PROC;
	if (id == ID_TFLG) {
		ReadTextureFlags(file, t);
	} else if (id == ID_TSIZ || id == ID_TCTR || id == ID_TFAL) {
		st_lwVParam &p = id == ID_TSIZ ? t->mapping.size : id == ID_TCTR ? t->mapping.center : t->mapping.falloff;
		for (int k = 0; k < 3; k++) {
			p.value[k] = getF4(file);
		}
	} else if (id == ID_TVEL) {
		float velocity[3];
		for (int k = 0; k < 3; k++) {
			velocity[k] = getF4(file);
		}
		// The error test comes first so that a cut-off velocity creates no envelopes. The keys
		// start from the centre read so far, so a TCTR that comes later does not move them.
		const int index = get_flen() == LW_FLEN_ERROR ? -1 : AddVelocityEnvelopes(t->mapping.center.value, velocity, s->object);
		*ok = index >= 0;
		t->mapping.center.envelope = index;
	} else if (id == ID_TCLR) {
		// The kind is part of the loop condition: for an image map not a single byte is read here.
		for (int k = 0; procedural && k < 3; k++) {
			t->procedural.value[k] = (float)getU1(file) / 255.0f;
		}
	} else if (id == ID_TVAL) {
		if (procedural) {
			// Signed fixed point with 256 as one: a stored 128 becomes 0.5.
			t->procedural.value[0] = (float)getI2(file) / 256.0f;
		}
	} else if (id == ID_TAMP) {
		if (image) {
			t->imageMap.amplitude.value = getF4(file);
		}
	} else if (id == ID_TIMG) {
		if (image) {
			char *name = getS0(file);
			t->imageMap.clip = get_flen() == LW_FLEN_ERROR ? 0 : AddClip(name, s->object);
			*ok = t->imageMap.clip != 0;
		}
	} else if (id == ID_TAAS) {
		if (image) {
			t->imageMap.antialiasStrength = getF4(file);
			t->imageMap.antialiasFlags = 1;
		}
	} else if (id == ID_TREF) {
		Replace(t->mapping.referenceObject, SubChunkText(file, size));
	} else if (id == ID_TOPC) {
		t->opacity.value = getF4(file);
	} else if (id == ID_TFP0 || id == ID_TFP1) {
		if (image) {
			(id == ID_TFP0 ? t->imageMap.wrapWidth : t->imageMap.wrapHeight).value = getF4(file);
		}
	}
}

// Has to list the same ids that ReadTextureModifier handles; one missing here would never reach
// it.
bool IsTextureModifier(unsigned int id) {
	const unsigned int ids[] = {ID_TFLG, ID_TSIZ, ID_TCTR, ID_TFAL, ID_TVEL, ID_TCLR, ID_TVAL,
		ID_TAMP, ID_TIMG, ID_TAAS, ID_TREF, ID_TOPC, ID_TFP0, ID_TFP1};
	for (unsigned int m : ids) {
		if (m == id) {
			return true;
		}
	}
	return false;
}

bool ReadShader5(kaFile *file, unsigned int id, int size, Surface5 *s) {
	if (id == lw::ID_SHDR) {
		st_lwPlugin *shader = static_cast<st_lwPlugin *>(Mem_ClearedAlloc(sizeof(st_lwPlugin)));
		if (!shader) {
			return false;
		}
		shader->name = SubChunkText(file, size);
		lwListAdd(s->surface->shaders, shader);
		s->surface->shaderCount++;
		s->shader = shader;
		// The shader is already on the surface's list at this point, so a read error needs no
		// clean-up here: the surface is given up as a whole.
		return get_flen() != LW_FLEN_ERROR;
	}
	// "SDAT": the last shader's data
	if (!s->shader) {
		return false;
	}
	Replace(s->shader->data, getbytes(file, size));
	return get_flen() != LW_FLEN_ERROR;
}

// Called by ReadSubChunks for a sub-chunk at a time. An id that no branch knows reads nothing and
// counts as success, so unfamiliar sub-chunks do not cost the surface.
bool ReadSurface5Chunk(kaFile *file, unsigned int id, int size, Surface5 *s) {
	st_lwSurface *surf = s->surface;
	if (float *value = IntensityValue(surf, id)) {
		// The plain ids hold a 2-byte integer with 256 as one, so 64 gives 0.25; the V ids hold a
		// float that is used as it is.
		const bool fixed = id == ID_LUMI || id == ID_DIFF || id == ID_SPEC || id == ID_REFL || id == ID_TRAN;
		*value = fixed ? (float)getI2(file) / 256.0f : getF4(file);
	} else if (st_lwTexture **list = TextureList(surf, id)) {
		st_lwTexture *texture = TextureFromText(SubChunkText(file, size));
		// The texture is not linked to any list yet, so it has to be freed here when its text
		// could not be read.
		if (!texture || get_flen() == LW_FLEN_ERROR) {
			lwFreeTexture(texture);
			return false;
		}
		lwListAdd(*list, texture);
		// From here on modifiers go to this texture, until the next texture sub-chunk replaces it.
		s->texture = texture;
	} else if (IsTextureModifier(id)) {
		bool ok = true;
		if (s->texture) {
			ReadTextureModifier(file, id, size, s, &ok);
		}
		return ok;
	} else if (id == ID_COLR) {
		for (int k = 0; k < 3; k++) {
			surf->color.rgb[k] = (float)getU1(file) / 255.0f;
		}
	} else if (id == ID_FLAG) {
		ReadFlags(file, surf);
	} else if (id == ID_GLOS) {
		// Turns the exponent into a logarithmic scale: 1024 gives 6.9315 / 20.7944 = 0.333, and
		// each doubling adds 1/30.
		surf->glossiness.value = logf((float)getU2(file)) / 20.7944f;
	} else if (id == ID_SMAN) {
		surf->smoothingAngle = getF4(file);
	} else if (id == ID_RFLT) {
		surf->reflection.options = (int)getU2(file);
	} else if (id == ID_RIMG) {
		char *name = getS0(file);
		if (get_flen() == LW_FLEN_ERROR) {
			return false;
		}
		surf->reflection.clip = AddClip(name, s->object);
		// Overwrites the options of an earlier RFLT; an RFLT after this one overwrites them in
		// turn.
		surf->reflection.options = 3;
		return surf->reflection.clip != 0;
	} else if (id == ID_RSAN) {
		surf->reflection.seamAngle = getF4(file);
	} else if (id == ID_RIND) {
		surf->eta.value = getF4(file);
	} else if (id == lw::ID_SHDR || id == ID_SDAT) {
		return ReadShader5(file, id, size, s);
	}
	return true;
}

}  // namespace

st_lwSurface *lwGetSurface5(kaFile *file, int size, st_lwObject *object) {
	Surface5 s = {lwDefaultSurface(), object, nullptr, nullptr};
	if (!s.surface) {
		return nullptr;
	}
	// Taken before the name is read, because size counts the name's bytes as well.
	const int start = file->Tell();
	// The reader's error state is tested right after the name, so whatever an earlier read left
	// has to be cleared first.
	set_flen(0);
	s.surface->name = getS0(file);
	const bool ok = get_flen() != LW_FLEN_ERROR && ReadSubChunks(file, start, size, &s, ReadSurface5Chunk);
	// Clips and envelopes made on the way are already listed in the object and stay there; only
	// the surface goes.
	if (!ok) {
		lwFreeSurface(s.surface);
		return nullptr;
	}
	return s.surface;
}
