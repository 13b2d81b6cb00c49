// kaSimpleWindow: a window that only draws, flattened from a full window right
// after parsing. It keeps a copy of the drawing state (variables with their
// GUI-state binding), lives in its parent's draw list, takes no events and
// draws itself in one short pass.
#pragma once

#include "kalib/Str.h"
#include "kalib/math/Vector.h"
#include "ui/Rectangle.h"
#include "ui/Winvar.h"

class kaDeviceContext;
class kaFile;
class kaMaterial;
class kaUserInterfaceLocal;
class kaWindow;
struct drawWin_t;

class kaSimpleWindow {
public:
	explicit kaSimpleWindow(kaWindow *win);
	virtual ~kaSimpleWindow();
	kaSimpleWindow(const kaSimpleWindow &) = delete;
	kaSimpleWindow &operator=(const kaSimpleWindow &) = delete;

	// The drawing state in a save game, raw fields in order; the anchoring
	// fields are read from saves of version 18 on.
	virtual void WriteToSaveGame(kaFile *f);
	virtual void ReadFromSaveGame(kaFile *f);

	// Draws at the parent's client position, ending with the identity
	// transform rather than the parent's.
	void Redraw(float x, float y);
	// With redraw, brings a background video to the GUI's time.
	void StateChanged(bool redraw);
	void SetupTransforms(float x, float y);
	void DrawBackground(const kaRectangle &r);
	void DrawBorderAndCaption(const kaRectangle &r);
	void CalcClientRect(float xofs, float yofs);

	// The drawing variables by name (any case); null for any other name.
	kaWinVar *GetWinVarByName(const char *varName);
	// The transition code of one of its variables, -1 for none; the owner
	// entry then names this window.
	int GetWinVarOffset(kaWinVar *wv, drawWin_t *owner);
	int Size();
	kaWindow *GetParent() const { return parent; }

	kaStr name;
	kaUserInterfaceLocal *gui;
	kaDeviceContext *dc;
	unsigned int flags;
	kaRectangle drawRect;
	kaRectangle clientRect;
	kaRectangle textRect;
	kaVec2 transformOrigin;
	int fontIndex;
	float matScaleX, matScaleY;
	float borderSize;
	int textAlign;
	float textAlignX, textAlignY;
	int textShadow;
	kaWinStr text;
	kaWinBool visible;
	kaWinRectangle rect;
	kaWinVec4 backColor;
	kaWinVec4 matColor;
	kaWinVec4 foreColor;
	kaWinVec4 borderColor;
	kaWinFloat textScale;
	kaWinFloat rotate;
	kaWinVec2 shear;
	kaWinBackground backGroundName;
	const kaMaterial *backgroundMaterial;
	kaWindow *parent;
	kaWinBool hideCursor;
	kaWinInt cstAnchor;
	kaWinInt cstAnchorTo;
	kaWinFloat cstAnchorFactor;
	bool cstNoClipBackground;
};
