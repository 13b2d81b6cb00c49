// Envelopes ("ENVL") and image clips ("CLIP"), and the evaluation of an
// envelope at a time.
#include <cmath>

#include "kalib/services/File.h"
#include "renderer/models/lwo/Model_lwoLocal.h"

using namespace lw;

namespace {

const unsigned int ID_TYPE = lwId('T', 'Y', 'P', 'E');
const unsigned int ID_NAME = lwId('N', 'A', 'M', 'E');
// Codes of three letters carry a trailing space, since the comparison is over all four stored
// bytes.
const unsigned int ID_PRE = lwId('P', 'R', 'E', ' ');
const unsigned int ID_POST = lwId('P', 'O', 'S', 'T');
const unsigned int ID_KEY = lwId('K', 'E', 'Y', ' ');
const unsigned int ID_SPAN = lwId('S', 'P', 'A', 'N');
const unsigned int ID_CHAN = lwId('C', 'H', 'A', 'N');
// These six are values of a key's shape field rather than sub-chunk names.
const unsigned int ID_TCB = lwId('T', 'C', 'B', ' ');
const unsigned int ID_HERM = lwId('H', 'E', 'R', 'M');
const unsigned int ID_BEZI = lwId('B', 'E', 'Z', 'I');
const unsigned int ID_BEZ2 = lwId('B', 'E', 'Z', '2');
const unsigned int ID_LINE = lwId('L', 'I', 'N', 'E');
const unsigned int ID_STEP = lwId('S', 'T', 'E', 'P');
// The clip's type holds one of these five and decides which member of its source union is in use.
const unsigned int ID_STIL = lwId('S', 'T', 'I', 'L');
const unsigned int ID_ISEQ = lwId('I', 'S', 'E', 'Q');
const unsigned int ID_ANIM = lwId('A', 'N', 'I', 'M');
const unsigned int ID_XREF = lwId('X', 'R', 'E', 'F');
const unsigned int ID_STCC = lwId('S', 'T', 'C', 'C');
const unsigned int ID_TIME = lwId('T', 'I', 'M', 'E');
const unsigned int ID_CONT = lwId('C', 'O', 'N', 'T');
const unsigned int ID_BRIT = lwId('B', 'R', 'I', 'T');
const unsigned int ID_SATR = lwId('S', 'A', 'T', 'R');
const unsigned int ID_HUE = lwId('H', 'U', 'E', ' ');
const unsigned int ID_GAMM = lwId('G', 'A', 'M', 'M');
const unsigned int ID_IFLT = lwId('I', 'F', 'L', 'T');
const unsigned int ID_PFLT = lwId('P', 'F', 'L', 'T');

// A channel, image or pixel filter: name, flags and the rest as data.
st_lwPlugin *ReadFilter(kaFile *file, int size) {
	st_lwPlugin *filter = static_cast<st_lwPlugin *>(Mem_ClearedAlloc(sizeof(st_lwPlugin)));
	if (!filter) {
		return nullptr;
	}
	filter->name = getS0(file);
	filter->flags = (int)getU2(file);
	filter->data = RestOfSubChunk(file, size);
	// One test covers all three reads, because a failed read leaves the running count at
	// LW_FLEN_ERROR and later readers keep it there. The partly filled record is freed here, so
	// the caller gets either a whole filter or null.
	if (get_flen() == LW_FLEN_ERROR) {
		lwFreePlugin(filter);
		return nullptr;
	}
	return filter;
}

// ---- envelopes ----

struct EnvelopeRead {
	st_lwEnvelope *envelope;
	// The key read most recently, which need not be the last in the time-sorted list. A span
	// sub-chunk describes this key. The envelope's list owns it, and it is null until the first
	// key arrives.
	st_lwKey *lastKey;
};

// Orders keys by time for lwListInsert. Equal times give 0, so such keys stay in file order;
// evalEnvelope depends on the list being sorted.
int CompareKeys(const st_lwKey *a, const st_lwKey *b) {
	return a->time > b->time ? 1 : a->time < b->time ? -1 : 0;
}

// Gives the curve shape and its parameters to the key read just before. A span that comes ahead of
// any key fails, which makes the whole envelope fail.
bool ReadSpan(kaFile *file, int size, st_lwKey *key) {
	if (!key) {
		return false;
	}
	key->shape = getU4(file);
	float f[4] = {0, 0, 0, 0};
	// The shape code takes 4 bytes and each parameter 4 more: a size of 16 gives 3 parameters, a
	// size of 4 gives none. The cap of 4 keeps a longer sub-chunk from writing past f, and
	// parameters that are absent stay 0.
	const int count = (size - 4) / 4 < 4 ? (size - 4) / 4 : 4;
	for (int i = 0; i < count; i++) {
		f[i] = getF4(file);
	}
	if (key->shape == ID_TCB) {
		key->tension = f[0];
		key->continuity = f[1];
		key->bias = f[2];
	} else if (key->shape == ID_BEZ2 || key->shape == ID_BEZI || key->shape == ID_HERM) {
		// The meaning of params depends on the shape. For BEZI and HERM, 0 is the incoming and 1
		// the outgoing tangent. For BEZ2, 0 and 1 are the time and value offsets of the incoming
		// handle, 2 and 3 those of the outgoing one.
		for (int i = 0; i < 4; i++) {
			key->params[i] = f[i];
		}
	}
	return true;
}

bool ReadEnvelopeChunk(kaFile *file, unsigned int id, int size, EnvelopeRead *r) {
	st_lwEnvelope *env = r->envelope;
	if (id == ID_TYPE) {
		env->type = (int)getU2(file);
	} else if (id == ID_NAME) {
		Replace(env->name, getS0(file));
	} else if (id == ID_PRE) {
		env->behavior[0] = (int)getU2(file);
	} else if (id == ID_POST) {
		env->behavior[1] = (int)getU2(file);
	} else if (id == ID_KEY) {
		st_lwKey *key = static_cast<st_lwKey *>(Mem_ClearedAlloc(sizeof(st_lwKey)));
		if (!key) {
			return false;
		}
		key->time = getF4(file);
		key->value = getF4(file);
		// The key is linked before its reads are checked, so after a failure it belongs to the
		// envelope's list and not to this function.
		lwListInsert(env->keys, key, CompareKeys);
		env->keyCount++;
		r->lastKey = key;
	} else if (id == ID_SPAN) {
		return ReadSpan(file, size, r->lastKey);
	} else if (id == ID_CHAN) {
		st_lwPlugin *filter = ReadFilter(file, size);
		if (!filter) {
			return false;
		}
		lwListAdd(env->channelFilters, filter);
		env->channelFilterCount++;
	}
	return true;
}

// ---- clips ----

bool ReadClipSource(kaFile *file, int size, st_lwClip *clip) {
	if (clip->type == ID_STIL) {
		clip->source.still.name = getS0(file);
	} else if (clip->type == ID_ISEQ) {
		st_lwClipSeq &seq = clip->source.seq;
		seq.digits = (int)getU1(file);
		seq.flags = (int)getU1(file);
		seq.offset = getI2(file);
		seq.start = getI2(file);
		seq.end = getI2(file);
		seq.prefix = getS0(file);
		seq.suffix = getS0(file);
	} else if (clip->type == ID_ANIM) {
		clip->source.anim.name = getS0(file);
		clip->source.anim.server = getS0(file);
		clip->source.anim.data = RestOfSubChunk(file, size);
	} else if (clip->type == ID_XREF) {
		clip->source.xref.index = getI4(file);
		clip->source.xref.string = getS0(file);
	} else if (clip->type == ID_STCC) {
		clip->source.cycle.low = getI2(file);
		clip->source.cycle.high = getI2(file);
		clip->source.cycle.name = getS0(file);
	}
	return SubChunkEnd(file, size);
}

bool ReadClipChunk(kaFile *file, unsigned int id, int size, st_lwClip *clip) {
	// The five image adjustments share one layout, a float and an envelope index, so a pointer to
	// the right field serves them all; null means some other sub-chunk.
	st_lwEParam *param = id == ID_CONT ? &clip->contrast : id == ID_BRIT ? &clip->brightness :
		id == ID_SATR ? &clip->saturation : id == ID_HUE ? &clip->hue : id == ID_GAMM ? &clip->gamma : nullptr;
	if (param) {
		param->value = getF4(file);
		param->envelope = getVX(file);
	} else if (id == ID_TIME) {
		clip->startTime = getF4(file);
		clip->duration = getF4(file);
		clip->frameRate = getF4(file);
	} else if (id == lw::ID_NEGA) {
		clip->negative = (int)getU2(file);
	} else if (id == ID_IFLT || id == ID_PFLT) {
		st_lwPlugin *filter = ReadFilter(file, size);
		if (!filter) {
			return false;
		}
		// Both arms are lvalues of the same type, so lwListAdd receives a reference to the chosen
		// list head and can set it when the list is empty.
		lwListAdd(id == ID_IFLT ? clip->imageFilters : clip->pixelFilters, filter);
		(id == ID_IFLT ? clip->imageFilterCount : clip->pixelFilterCount)++;
	}
	return true;
}

// ---- evaluation ----

// v brought into [lo, hi); *cycles (when given) is how many spans it moved.
float Range(float v, float lo, float hi, int *cycles) {
	const float r = hi - lo;
	// Happens when the first and last keys share one time; dividing by r would then be a division
	// by zero.
	if (r == 0) {
		if (cycles) {
			*cycles = 0;
		}
		return lo;
	}
	const float v2 = lo + v - r * floorf((v - lo) / r);
	// The half added away from zero turns the truncating cast into rounding to nearest. With lo 0,
	// hi 1 and v 2.5, v2 is 0.5 and the count is 2; v -0.5 gives -1.
	if (cycles) {
		// a count no int can hold (or no number at all) counts as none
		const float count = -((v2 - v) / r + (v2 > v ? 0.5f : -0.5f));
		*cycles = fabsf(count) < 1e9f ? (int)count : 0;
	}
	return v2;
}

// Weights of a cubic Hermite segment: h1 and h2 for the start and end values, h3 and h4 for the
// outgoing and incoming tangents. At t 0 only h1 is 1, at t 1 only h2; at 0.5 they are 0.5, 0.5,
// 0.125 and -0.125.
void Hermite(float t, float *h1, float *h2, float *h3, float *h4) {
	const float t2 = t * t;
	const float t3 = t * t2;
	*h2 = 3.0f * t2 - t3 - t3;
	*h1 = 1.0f - *h2;
	*h4 = t3 - t2;
	*h3 = *h4 - t2 + t;
}

float Bezier(float x0, float x1, float x2, float x3, float t) {
	const float t2 = t * t;
	const float t3 = t2 * t;
	const float c = 3.0f * (x1 - x0);
	const float b = 3.0f * (x2 - x1) - c;
	const float a = x3 - x0 - c - b;
	return a * t3 + b * t2 + c * t + x0;
}

// The curve parameter whose time is `time`, by bisection to within 0.0001;
// the halving stops once the float interval can shrink no further.
float BezierTime(float x0, float x1, float x2, float x3, float time) {
	float t0 = 0.0f, t1 = 1.0f;
	float t = 0.5f;
	// Bisection needs a curve whose time rises with t. For x values 0, 1, 2, 3 and time 0.75, t
	// 0.5 gives 1.5, which is too late, and t 0.25 hits. The pass limit matters for large times:
	// above 1024 neighbouring floats lie more than 0.0001 apart, so the tolerance may never be
	// met.
	for (int i = 0; i < 64; i++) {
		t = t0 + (t1 - t0) * 0.5f;
		const float v = Bezier(x0, x1, x2, x3, t);
		if (fabsf(time - v) <= 0.0001f) {
			break;
		}
		if (v > time) {
			t1 = t;
		} else {
			t0 = t;
		}
	}
	return t;
}

// A slope over a handle, with a factor of 100000 for a handle of (nearly) no time.
float HandleSlope(float value, float span, float time) {
	return fabsf(time) > 0.00001f ? value * span / time : value * span * 100000.0f;
}

// Time ratio of a segment to the two segments around a key.
float SpanRatio(const st_lwKey *a, const st_lwKey *b, float outerFrom, float outerTo) {
	return (b->time - a->time) / (outerTo - outerFrom);
}

// Tangent leaving key0, as value change over the whole segment and not per unit of time, which is
// what the Hermite weights expect. It follows key0's own shape, although key1's shape picks the
// curve.
float Outgoing(const st_lwKey *key0, const st_lwKey *key1) {
	const float d = key1->value - key0->value;
	const st_lwKey *prev = key0->prev;
	switch (key0->shape) {
	case ID_TCB: {
		const float a = (1.0f - key0->tension) * (1.0f + key0->continuity) * (1.0f + key0->bias);
		const float b = (1.0f - key0->tension) * (1.0f - key0->continuity) * (1.0f - key0->bias);
		return prev ? SpanRatio(key0, key1, prev->time, key1->time) * (a * (key0->value - prev->value) + b * d) : b * d;
	}
	case ID_LINE:
		// With keys at times 0, 1, 3 and values 0, 2, 4, the tangent at the middle key is 2/3 * (2
		// + 2), about 2.67: the slope between its neighbours, scaled to this segment.
		return prev ? SpanRatio(key0, key1, prev->time, key1->time) * (key0->value - prev->value + d) : d;
	case ID_BEZI:
	case ID_HERM:
		return prev ? key0->params[1] * SpanRatio(key0, key1, prev->time, key1->time) : key0->params[1];
	case ID_BEZ2:
		return HandleSlope(key0->params[3], key1->time - key0->time, key0->params[2]);
	default:
		return 0.0f;
	}
}

// Mirror of Outgoing for the tangent arriving at key1: it uses key1's shape and the key after it,
// in the same units. Step keys and unknown shapes give a flat tangent.
float Incoming(const st_lwKey *key0, const st_lwKey *key1) {
	const float d = key1->value - key0->value;
	const st_lwKey *next = key1->next;
	switch (key1->shape) {
	case ID_LINE:
		return next ? SpanRatio(key0, key1, key0->time, next->time) * (next->value - key1->value + d) : d;
	case ID_TCB: {
		const float a = (1.0f - key1->tension) * (1.0f - key1->continuity) * (1.0f + key1->bias);
		const float b = (1.0f - key1->tension) * (1.0f + key1->continuity) * (1.0f - key1->bias);
		return next ? SpanRatio(key0, key1, key0->time, next->time) * (b * (next->value - key1->value) + a * d) : a * d;
	}
	case ID_BEZI:
	case ID_HERM:
		return next ? key1->params[0] * SpanRatio(key0, key1, key0->time, next->time) : key1->params[0];
	case ID_BEZ2:
		return HandleSlope(key1->params[1], key1->time - key0->time, key1->params[0]);
	default:
		return 0.0f;
	}
}

// A two-dimensional Bézier segment solved for the time.
float Bez2(const st_lwKey *key0, const st_lwKey *key1, float time) {
	const float x0 = key0->time, y0 = key0->value;
	float x1, y1;
	if (key0->shape == ID_BEZ2) {
		x1 = x0 + key0->params[2];
		y1 = y0 + key0->params[3];
	} else {
		// A start key of another shape has no handle, so one is placed a third of the way along
		// its outgoing tangent, the cubic Bézier equivalent of a Hermite tangent.
		x1 = x0 + (key1->time - key0->time) / 3.0f;
		y1 = y0 + Outgoing(key0, key1) / 3.0f;
	}
	const float x2 = key1->time + key1->params[0];
	const float y2 = key1->value + key1->params[1];
	const float t = BezierTime(x0, x1, x2, key1->time, time);
	return Bezier(y0, y1, y2, key1->value, t);
}

// The value outside the keys by a behaviour; sets *time (and *offset) for the
// behaviours that map it back between the keys, else gives the value.
bool Outside(const st_lwEnvelope *env, bool before, float *time, float *offset, float *value) {
	const st_lwKey *first = env->keys;
	const st_lwKey *last = first;
	while (last->next) {
		last = last->next;
	}
	int cycles = 0;
	switch (env->behavior[before ? 0 : 1]) {
	case 0:  // reset
		*value = 0.0f;
		return true;
	case 1:  // constant
		*value = before ? first->value : last->value;
		return true;
	case 2:  // repeat
		*time = Range(*time, first->time, last->time, nullptr);
		return false;
	case 3:  // oscillate: every other span runs backwards
		*time = Range(*time, first->time, last->time, &cycles);
		// An odd negative count has remainder -1, which also counts as true, so times before the
		// first key are mirrored as well.
		if (cycles % 2) {
			*time = first->time + last->time - *time;
		}
		return false;
	case 4:  // offset repeat
		*time = Range(*time, first->time, last->time, &cycles);
		*offset = cycles * (last->value - first->value);
		return false;
	// The tangent spans a whole segment, so it is divided by the segment's duration. For LINE keys
	// at times 0 and 2 with values 0 and 4, time 3 gives 4 / 2 * 1 + 4 = 6.
	case 5:  // linear
		if (before) {
			*value = Outgoing(first, first->next) / (first->next->time - first->time) * (*time - first->time) + first->value;
		} else {
			*value = Incoming(last->prev, last) / (last->time - last->prev->time) * (*time - last->time) + last->value;
		}
		return true;
	default:
		*value = 0.0f;
		return true;
	}
}

}  // namespace

st_lwEnvelope *lwGetEnvelope(kaFile *file, int size) {
	EnvelopeRead r = {static_cast<st_lwEnvelope *>(Mem_ClearedAlloc(sizeof(st_lwEnvelope))), nullptr};
	if (!r.envelope) {
		return nullptr;
	}
	// Taken before the index is read, because size counts the index too.
	const int start = file->Tell();
	set_flen(0);
	r.envelope->index = getVX(file);
	if (get_flen() == LW_FLEN_ERROR || !ReadSubChunks(file, start, size, &r, ReadEnvelopeChunk, true)) {
		lwFreeEnvelope(r.envelope);
		return nullptr;
	}
	return r.envelope;
}

st_lwClip *lwGetClip(kaFile *file, int size) {
	st_lwClip *clip = static_cast<st_lwClip *>(Mem_ClearedAlloc(sizeof(st_lwClip)));
	if (!clip) {
		return nullptr;
	}
	// These four default to 1 and hue stays 0 from the cleared allocation; a sub-chunk overrides
	// them.
	clip->contrast.value = 1.0f;
	clip->brightness.value = 1.0f;
	clip->saturation.value = 1.0f;
	clip->gamma.value = 1.0f;
	const int start = file->Tell();
	set_flen(0);
	clip->index = getI4(file);
	int bytes = 0;
	bool ok = get_flen() != LW_FLEN_ERROR && SubChunkHeader(file, &clip->type, &bytes);
	if (ok) {
		// Restarts the count so that the source is measured against its own size, without the
		// index and the sub-chunk header.
		set_flen(0);
		ok = ReadClipSource(file, bytes, clip);
	}
	const int used = file->Tell() - start;
	if (ok && used > size) {
		ok = false;
	}
	// The optional sub-chunks exist only if bytes remain after the index and source; a clip that
	// ends exactly there is complete.
	if (ok && used < size) {
		ok = ReadSubChunks(file, start, size, clip, ReadClipChunk, true);
	}
	if (!ok) {
		lwFreeClip(clip);
		return nullptr;
	}
	return clip;
}

float evalEnvelope(const st_lwEnvelope *env, float time) {
	if (!env || !env->keys) {
		return 0.0f;
	}
	const st_lwKey *first = env->keys;
	if (!first->next) {
		return first->value;
	}
	const st_lwKey *last = first;
	while (last->next) {
		last = last->next;
	}
	// Stays 0 unless the offset-repeat behaviour sets it, so each return below can add it without
	// a test.
	float offset = 0.0f;
	float value;
	if ((time < first->time && Outside(env, true, &time, &offset, &value)) ||
		(time > last->time && Outside(env, false, &time, &offset, &value))) {
		return value;
	}
	const st_lwKey *key0 = first;
	// Testing next->next keeps key1 from becoming null. With keys at 0, 1, 1 and 2, time 1 stops
	// at the earlier key of the pair, while 1.5 starts from the later one, so a doubled key makes
	// a jump.
	while (key0->next->next && time > key0->next->time) {
		key0 = key0->next;
	}
	const st_lwKey *key1 = key0->next;
	// Exact hits return the stored value whatever the shape. A STEP key therefore takes effect at
	// its own time, and just before it the previous value still holds.
	if (time == key0->time) {
		return key0->value + offset;
	}
	if (time == key1->time) {
		return key1->value + offset;
	}
	const float t = (time - key0->time) / (key1->time - key0->time);
	// The shape of the key that ends the segment decides how it is interpolated.
	switch (key1->shape) {
	case ID_TCB:
	case ID_BEZI:
	case ID_HERM: {
		float h1, h2, h3, h4;
		Hermite(t, &h1, &h2, &h3, &h4);
		return h1 * key0->value + h2 * key1->value + h3 * Outgoing(key0, key1) + h4 * Incoming(key0, key1) + offset;
	}
	case ID_BEZ2:
		return Bez2(key0, key1, time) + offset;
	case ID_LINE:
		return key0->value + t * (key1->value - key0->value) + offset;
	case ID_STEP:
		return key0->value + offset;
	default:
		return offset;
	}
}
