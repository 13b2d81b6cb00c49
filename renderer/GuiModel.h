// The GUI model: 2D drawing collected in the virtual 640x480 screen, emitted
// into the frame's command list as a view. The render system owns one for the
// frame's 2D drawing and one for render-demo playback.
#pragma once

#include "kalib/geometry/DrawVert.h"
#include "kalib/math/Vector.h"

class kaDemoFile;
class kaMaterial;

class kaGuiModel {
public:
	// Empties the model (keeping its storage) and starts a surface with the
	// default material in white.
	void Clear();
	void SetColor(float r, float g, float b, float a);
	void DrawStretchPic(const kaDrawVert *verts, const int *indexes, int vertCount, int indexCount,
		const kaMaterial *material, bool clip, float minX, float minY, float maxX, float maxY);
	void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
		const kaMaterial *material);
	void DrawStretchTri(const kaVec2 &p1, const kaVec2 &p2, const kaVec2 &p3, const kaVec2 &t1, const kaVec2 &t2,
		const kaVec2 &t3, const kaMaterial *material);
	// Appends a full-screen view of the model's surfaces to the command list
	// when it holds anything.
	void EmitFullScreen();
	void WriteToDemo(kaDemoFile *demo);
	void ReadFromDemo(kaDemoFile *demo);
};
