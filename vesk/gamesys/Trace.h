// The result records of collision traces as the game reads them: the first
// contact of a trace and the trace itself. Field order is fixed; on 32-bit
// targets the trace is 108 bytes.
#pragma once

#include <cstddef>

#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

class kaMaterial;

enum contactType_t {
	CONTACT_NONE,          // no contact
	CONTACT_EDGE,          // trace model edge hits model edge
	CONTACT_MODEL_VERTEX,  // model vertex hits trace model polygon
	CONTACT_TRM_VERTEX,    // trace model vertex hits model polygon
};

struct contactInfo_t {
	contactType_t type;
	kaVec3 point;
	kaVec3 normal;               // faces the trace model
	float dist;                  // the contact plane is normal * x = dist
	int contents;                // contents of what was hit
	const kaMaterial *material;  // material of what was hit, may be null
	int modelFeature;
	int trmFeature;
	int entityNum;               // filled by the clip world
	int id;
};

typedef struct trace_s {
	float fraction;  // part of the movement done before the first collision
	kaVec3 endpos;
	kaMat3 endAxis;
	contactInfo_t c;
} trace_t;

#if defined(__arm__)
static_assert(sizeof(trace_t) == 108, "trace_t layout");
static_assert(offsetof(trace_t, c) == 52, "trace_t layout");
#endif
