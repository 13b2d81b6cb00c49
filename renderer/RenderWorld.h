// The render world's public side as the render system hands it out: the view
// record callers describe a scene with, and the world's interface. The world
// itself is built with the renderer's front end.
#pragma once

#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

class kaMaterial;
struct renderEntity_s;

static const int MAX_GLOBAL_SHADER_PARMS = 12;

// An entity as the caller describes it; copied by value. Only the part the
// GUI model fills is here yet.
struct renderEntity_s {
	float shaderParms[12];
};

// A view as the caller describes it; copied by value.
struct renderView_s {
	int viewId;              // matched by the hide and only ids of entities and lights
	int x, y, width, height; // rectangle in the virtual 640x480 screen
	float fov_x, fov_y;      // degrees; both must be above 0
	kaVec3 viewOrigin;
	kaMat3 viewAxis;
	bool squeezeNearPlane;   // the near plane at a quarter of r_znear
	bool forceUpdate;        // set while a screenshot is taken
	int time;                // milliseconds, for material expressions
	float shaderParms[MAX_GLOBAL_SHADER_PARMS];
	const kaMaterial *globalMaterial;  // on the primary view: replaces every drawn material
};

// What a trace against the rendered surfaces hit.
struct modelTrace_s {
	float fraction;                  // 0 at the start, 1 when nothing was hit
	kaVec3 point;
	kaVec3 normal;
	const kaMaterial *material;
	const renderEntity_s *entity;
	int jointNumber;
};

class kaRenderWorld {
public:
	virtual ~kaRenderWorld() {}
};
