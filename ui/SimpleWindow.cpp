// The simple window: its construction from a full window, its variables,
// its drawing and its save-game record.
#include "ui/SimpleWindow.h"

#include "framework/decl/DeclManager.h"
#include "framework/session/Session.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/File.h"
#include "renderer/material/Material.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

// Copies the drawing state out of a full window and from then on draws without it. Variables bound
// to the GUI state are registered with the parent, which keeps them current; Redraw then derives
// the rectangles from rect, shifts them to the given position, paints background, border and text,
// and shifts them back. The save-game pair forms one untagged stream, so writer and reader must
// keep the same order.
kaSimpleWindow::kaSimpleWindow(kaWindow *win)
	: name(win->name),
	  gui(win->GetGui()),
	  dc(win->GetDC()),
	  flags(win->flags),
	  drawRect(win->drawRect),
	  clientRect(win->clientRect),
	  textRect(win->textRect),
	  transformOrigin(win->transformOrigin),
	  fontIndex(win->fontIndex),
	  matScaleX(win->matScaleX),
	  matScaleY(win->matScaleY),
	  borderSize(win->borderSize),
	  textAlign(win->textAlign),
	  textAlignX(win->textAlignX),
	  textAlignY(win->textAlignY),
	  textShadow(win->textShadow),
	  backgroundMaterial(nullptr),
	  parent(win->GetParent()),
	  cstNoClipBackground(win->cstNoClipBackground) {
	text = win->text;
	visible.CopyFrom(win->visible);
	rect.CopyFrom(win->rect);
	backColor.CopyFrom(win->backColor);
	matColor.CopyFrom(win->matColor);
	foreColor.CopyFrom(win->foreColor);
	borderColor.CopyFrom(win->borderColor);
	textScale.CopyFrom(win->textScale);
	rotate.CopyFrom(win->rotate);
	shear = win->shear;
	// The cast selects the plain string assignment instead of the one of kaWinBackground; the
	// material pointer is connected separately further down.
	static_cast<kaWinStr &>(backGroundName) = win->backGroundName;
	hideCursor.CopyFrom(win->hideCursor);
	cstAnchor.CopyFrom(win->cstAnchor);
	cstAnchorTo.CopyFrom(win->cstAnchorTo);
	cstAnchorFactor.CopyFrom(win->cstAnchorFactor);

	// the background is looked up again, from the state when it is bound there
	if (backGroundName.NeedsUpdate()) {
		backGroundName.Update();
	}
	if (backGroundName.Length()) {
		backgroundMaterial = GuiFindMaterial(backGroundName);
		if (backgroundMaterial) {
			backgroundMaterial->SetImageClassifications(1);
		}
	}
	// Hands out the address of this object's own member, not the source window's, so the object
	// must stay where it is while the name uses it.
	backGroundName.SetMaterialPtr(&backgroundMaterial);

	// the parent refreshes the bound ones from the GUI state
	if (parent) {
		// The parent receives raw pointers into this window, which hold only as long as it lives.
		// Variables that are not bound at this moment are not registered.
		kaWinVar *bound[] = {&text, &visible, &rect, &backColor, &matColor, &foreColor, &borderColor, &textScale,
			&rotate, &shear, &backGroundName, &cstAnchor, &cstAnchorTo, &cstAnchorFactor};
		for (kaWinVar *v : bound) {
			if (v->NeedsUpdate()) {
				parent->AddUpdateVar(v);
			}
		}
	}
}

kaSimpleWindow::~kaSimpleWindow() {}

// Compares against a table of this object's own members, built on each call. hideCursor is copied
// by the constructor but has no entry, so asking for it gives null.
kaWinVar *kaSimpleWindow::GetWinVarByName(const char *varName) {
	struct Entry {
		const char *name;
		kaWinVar *var;
	};
	const Entry entries[] = {
		{"background", &backGroundName}, {"visible", &visible}, {"rect", &rect}, {"backColor", &backColor},
		{"matColor", &matColor}, {"foreColor", &foreColor}, {"borderColor", &borderColor},
		{"textScale", &textScale}, {"rotate", &rotate}, {"shear", &shear}, {"text", &text},
		{"cstAnchor", &cstAnchor}, {"cstAnchorTo", &cstAnchorTo}, {"cstAnchorFactor", &cstAnchorFactor},
	};
	for (const Entry &e : entries) {
		if (!kaStr::Icmp(varName, e.name)) {
			return e.var;
		}
	}
	return nullptr;
}

// Matches by address, not by name. The codes are fixed literals and do not follow the layout of
// this class, so reordering members does not change them. Variables without a code, such as text,
// visible and shear, give -1 and leave the owner untouched; on a match the owner must not be null.
int kaSimpleWindow::GetWinVarOffset(kaWinVar *wv, drawWin_t *owner) {
	int ret = -1;
	if (wv == &rect) ret = 260;
	else if (wv == &backColor) ret = 292;
	else if (wv == &matColor) ret = 324;
	else if (wv == &foreColor) ret = 356;
	else if (wv == &borderColor) ret = 420;
	else if (wv == &textScale) ret = 452;
	else if (wv == &rotate) ret = 472;
	else if (wv == &cstAnchorFactor) ret = 972;
	if (ret != -1) {
		owner->simple = this;
	}
	return ret;
}

int kaSimpleWindow::Size() {
	return int(sizeof(*this)) + name.Allocated() + text.Size() + backGroundName.Size();
}

// ------------------------------------------------------------ drawing

void kaSimpleWindow::CalcClientRect(float xofs, float yofs) {
	// Overwrites all three rectangles and the transform origin from rect, so changes made to them
	// by hand last only until the next Redraw.
	GuiCalcRects(rect, flags, borderSize, textAlignX, textAlignY, xofs, yofs, drawRect, clientRect, textRect,
		transformOrigin);
}

void kaSimpleWindow::SetupTransforms(float x, float y) {
	const kaMat3 trans = GuiTransform(rotate, shear);
	// Without rotation or shear the device context is left alone. The tolerance keeps rounding
	// noise in the matrix from counting as a transform.
	if (!trans.Compare(mat3_identity, 1e-6f)) {
		dc->SetTransformInfo(kaVec3(transformOrigin.x + x, transformOrigin.y + y, 0.0f), trans);
	}
}

void kaSimpleWindow::DrawBackground(const kaRectangle &r) {
	GuiDrawBackground(dc, r, backColor, matColor, backgroundMaterial, matScaleX, matScaleY, flags, false);
}

void kaSimpleWindow::DrawBorderAndCaption(const kaRectangle &r) {
	if ((flags & WIN_BORDER) && borderSize != 0.0f) {
		dc->DrawRect(r.x, r.y, r.w, r.h, borderSize, borderColor);
	}
}

void kaSimpleWindow::Redraw(float x, float y) {
	if (!visible) {
		return;
	}
	CalcClientRect(0, 0);
	dc->SetFont(fontIndex);
	// A parent with an anchor overrides this window's anchoring. The values are copied into the
	// members, so they remain here even if the parent's anchor later becomes -1.
	if (parent && parent->cstAnchor != -1) {
		cstAnchor.CopyFrom(parent->cstAnchor);
		cstAnchorTo.CopyFrom(parent->cstAnchorTo);
		cstAnchorFactor.CopyFrom(parent->cstAnchorFactor);
	}
	// One of three sizes applies: the anchored one if the console variable is on and an anchor is
	// set, else the parent's forced aspect, else 640 by 480.
	if (cst_hudAdjustAspect.GetBool() && cstAnchor != -1) {
		dc->CstSetSize(cstAnchor, cstAnchorTo, cstAnchorFactor);
	} else if (parent) {
		dc->SetSize(parent->forceAspectWidth, parent->forceAspectHeight);
	} else {
		dc->SetSize(640.0f, 480.0f);
	}
	// The rectangles hold the shifted position only while drawing: with x = 100, a left edge of 10
	// becomes 110 and is 10 again at the end. A return added in between would leave them shifted.
	drawRect.Offset(x, y);
	clientRect.Offset(x, y);
	textRect.Offset(x, y);
	SetupTransforms(x, y);

	const bool noClip = (flags & WIN_NOCLIP) != 0;
	// WIN_NOCLIP turns clipping off until the text is drawn, cstNoClipBackground alone only for
	// the background. Both end by setting clipping to true, whatever it was before.
	if (noClip || cstNoClipBackground) {
		dc->clippingEnabled = false;
	}
	DrawBackground(drawRect);
	if (!noClip && cstNoClipBackground) {
		dc->clippingEnabled = true;
	}
	DrawBorderAndCaption(drawRect);
	GuiDrawText(dc, text, textScale, textAlign, foreColor, textRect, textShadow, !(flags & WIN_NOWRAP));
	// Reset only after the text, since background, border and text share the rotation.
	dc->SetTransformInfo(vec3_origin, mat3_identity);
	if (noClip) {
		dc->clippingEnabled = true;
	}
	drawRect.Offset(-x, -y);
	clientRect.Offset(-x, -y);
	textRect.Offset(-x, -y);
}

void kaSimpleWindow::StateChanged(bool redraw) {
	// Only a material with a cinematic length is advanced; without a GUI it gets time 0.
	if (redraw && backgroundMaterial && backgroundMaterial->CinematicLength()) {
		backgroundMaterial->UpdateCinematic(gui ? gui->GetTime() : 0);
	}
}

// ------------------------------------------------------------ the save-game record

static void WriteRect(kaFile *f, const kaRectangle &r) {
	f->WriteFloat(r.x);
	f->WriteFloat(r.y);
	f->WriteFloat(r.w);
	f->WriteFloat(r.h);
}

// Must read in the order WriteRect uses; four floats in another order would load without any
// error.
static void ReadRect(kaFile *f, kaRectangle &r) {
	f->ReadFloat(r.x);
	f->ReadFloat(r.y);
	f->ReadFloat(r.w);
	f->ReadFloat(r.h);
}

// The raw fields carry no tags, so a field added here needs the same place in ReadFromSaveGame and
// a version test there. The name and hideCursor are not part of the record.
void kaSimpleWindow::WriteToSaveGame(kaFile *f) {
	f->WriteUnsignedInt(flags);
	WriteRect(f, drawRect);
	WriteRect(f, clientRect);
	WriteRect(f, textRect);
	f->WriteVec2(transformOrigin);
	f->WriteInt(fontIndex);
	f->WriteFloat(matScaleX);
	f->WriteFloat(matScaleY);
	f->WriteFloat(borderSize);
	f->WriteInt(textAlign);
	f->WriteFloat(textAlignX);
	f->WriteFloat(textAlignY);
	f->WriteInt(textShadow);
	text.WriteToSaveGame(f);
	visible.WriteToSaveGame(f);
	rect.WriteToSaveGame(f);
	backColor.WriteToSaveGame(f);
	matColor.WriteToSaveGame(f);
	foreColor.WriteToSaveGame(f);
	borderColor.WriteToSaveGame(f);
	textScale.WriteToSaveGame(f);
	rotate.WriteToSaveGame(f);
	shear.WriteToSaveGame(f);
	backGroundName.WriteToSaveGame(f);
	cstAnchor.WriteToSaveGame(f);
	cstAnchorTo.WriteToSaveGame(f);
	cstAnchorFactor.WriteToSaveGame(f);
	f->WriteBool(cstNoClipBackground);
	// A pointer means nothing in a later session, so the material is stored by name and looked up
	// again on loading.
	WinVar_WriteString(f, backgroundMaterial ? kaStr(backgroundMaterial->GetName()) : kaStr());
}

void kaSimpleWindow::ReadFromSaveGame(kaFile *f) {
	f->ReadUnsignedInt(flags);
	ReadRect(f, drawRect);
	ReadRect(f, clientRect);
	ReadRect(f, textRect);
	f->ReadVec2(transformOrigin);
	f->ReadInt(fontIndex);
	f->ReadFloat(matScaleX);
	f->ReadFloat(matScaleY);
	f->ReadFloat(borderSize);
	f->ReadInt(textAlign);
	f->ReadFloat(textAlignX);
	f->ReadFloat(textAlignY);
	f->ReadInt(textShadow);
	text.ReadFromSaveGame(f);
	visible.ReadFromSaveGame(f);
	rect.ReadFromSaveGame(f);
	backColor.ReadFromSaveGame(f);
	matColor.ReadFromSaveGame(f);
	foreColor.ReadFromSaveGame(f);
	borderColor.ReadFromSaveGame(f);
	textScale.ReadFromSaveGame(f);
	rotate.ReadFromSaveGame(f);
	shear.ReadFromSaveGame(f);
	backGroundName.ReadFromSaveGame(f);
	// Older records go straight on to the material name; reading anchor fields from them would
	// consume its bytes. The anchoring then keeps the values it had before loading.
	if (session->GetSaveGameVersion() >= 18) {
		cstAnchor.ReadFromSaveGame(f);
		cstAnchorTo.ReadFromSaveGame(f);
		cstAnchorFactor.ReadFromSaveGame(f);
		f->ReadBool(cstNoClipBackground);
	}
	kaStr materialName;
	backgroundMaterial = WinVar_ReadString(f, materialName) ? GuiFindMaterial(materialName) : nullptr;
}
