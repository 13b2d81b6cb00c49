// The default surface, freeing of surfaces, textures, plug-ins, envelopes and
// clips, and the lookups of clips and envelopes by index.
#include "renderer/models/lwo/Model_lwoLocal.h"

using namespace lw;

// The block is cleared first, so the names and lists are null and a field not set here is 0;
// lwGetSurface then overwrites what the file supplies. Those null pointers let lwFreeSurface take
// a surface whose reading stopped halfway. Null comes back when the allocation fails, otherwise
// the caller owns the result.
st_lwSurface *lwDefaultSurface() {
	st_lwSurface *surface = static_cast<st_lwSurface *>(Mem_ClearedAlloc(sizeof(st_lwSurface)));
	if (!surface) {
		return nullptr;
	}
	surface->color.rgb[0] = 0.78431f;
	surface->color.rgb[1] = 0.78431f;
	surface->color.rgb[2] = 0.78431f;
	surface->diffuse.value = 1.0f;
	surface->glossiness.value = 0.4f;
	surface->bump.value = 1.0f;
	surface->eta.value = 1.0f;
	surface->sideFlags = 1;
	return surface;
}

void lwFreePlugin(st_lwPlugin *plugin) {
	if (!plugin) {
		return;
	}
	Mem_Free(plugin->order);
	Mem_Free(plugin->name);
	Mem_Free(plugin->data);
	Mem_Free(plugin);
}

// The type code selects which part's pointers are freed, so it has to be set before any of them is
// filled; lwGetTexture stores it ahead of its first read.
void lwFreeTexture(st_lwTexture *texture) {
	if (!texture) {
		return;
	}
	Mem_Free(texture->order);
	if (texture->type == lwId('I', 'M', 'A', 'P')) {
		Mem_Free(texture->imageMap.vmapName);
	} else if (texture->type == lwId('P', 'R', 'O', 'C')) {
		Mem_Free(texture->procedural.name);
		Mem_Free(texture->procedural.data);
	} else if (texture->type == lwId('G', 'R', 'A', 'D')) {
		Mem_Free(texture->gradient.parameterName);
		Mem_Free(texture->gradient.itemName);
		Mem_Free(texture->gradient.keys);
		Mem_Free(texture->gradient.interpolations);
	}
	Mem_Free(texture->mapping.referenceObject);
	Mem_Free(texture);
}

// The texture lists freed here are the ones ChannelTextures can hand out, so a channel added there
// needs its list freed here too. The surface goes last because it holds the list heads.
void lwFreeSurface(st_lwSurface *surface) {
	if (!surface) {
		return;
	}
	Mem_Free(surface->name);
	Mem_Free(surface->sourceName);
	lwListFree(surface->shaders, lwFreePlugin);
	lwListFree(surface->color.textures, lwFreeTexture);
	lwListFree(surface->luminosity.textures, lwFreeTexture);
	lwListFree(surface->diffuse.textures, lwFreeTexture);
	lwListFree(surface->specularity.textures, lwFreeTexture);
	lwListFree(surface->glossiness.textures, lwFreeTexture);
	lwListFree(surface->reflection.value.textures, lwFreeTexture);
	lwListFree(surface->transparency.value.textures, lwFreeTexture);
	lwListFree(surface->eta.textures, lwFreeTexture);
	lwListFree(surface->translucency.textures, lwFreeTexture);
	lwListFree(surface->bump.textures, lwFreeTexture);
	Mem_Free(surface);
}

namespace {

void FreeKey(st_lwKey *key) { Mem_Free(key); }

}  // namespace

void lwFreeEnvelope(st_lwEnvelope *envelope) {
	if (!envelope) {
		return;
	}
	Mem_Free(envelope->name);
	lwListFree(envelope->keys, FreeKey);
	lwListFree(envelope->channelFilters, lwFreePlugin);
	Mem_Free(envelope);
}

void lwFreeClip(st_lwClip *clip) {
	if (!clip) {
		return;
	}
	lwListFree(clip->imageFilters, lwFreePlugin);
	lwListFree(clip->pixelFilters, lwFreePlugin);
	// The type picks the member of source whose strings are freed; a type without a case frees
	// nothing from source.
	switch (clip->type) {
	case lwId('S', 'T', 'I', 'L'):
		Mem_Free(clip->source.still.name);
		break;
	case lwId('I', 'S', 'E', 'Q'):
		Mem_Free(clip->source.seq.prefix);
		Mem_Free(clip->source.seq.suffix);
		break;
	case lwId('X', 'R', 'E', 'F'):
		Mem_Free(clip->source.xref.string);
		break;
	case lwId('S', 'T', 'C', 'C'):
		Mem_Free(clip->source.cycle.name);
		break;
	case lwId('A', 'N', 'I', 'M'):
		Mem_Free(clip->source.anim.name);
		Mem_Free(clip->source.anim.server);
		Mem_Free(clip->source.anim.data);
		break;
	default:
		break;
	}
	Mem_Free(clip);
}

namespace {

// The first record of a list with the given index.
template <class T>
const T *FindByIndex(const T *list, int index) {
	// With duplicates the earliest record wins: for indexes 3, 1, 3 a search for 3 stops at the
	// first. An empty list or an absent index leaves list null, and that is returned.
	while (list && list->index != index) {
		list = list->next;
	}
	return list;
}

}  // namespace

const st_lwClip *lwFindClip(const st_lwClip *list, int index) {
	return FindByIndex(list, index);
}

const st_lwEnvelope *lwFindEnvelope(const st_lwEnvelope *list, int index) {
	return FindByIndex(list, index);
}
