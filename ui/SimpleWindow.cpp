// The simple window's construction from a full window and its variables.
#include "ui/SimpleWindow.h"

#include "framework/decl/DeclManager.h"
#include "renderer/material/Material.h"
#include "ui/Window.h"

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
		backgroundMaterial = declManager->FindMaterial(backGroundName);
		if (backgroundMaterial) {
			if (backgroundMaterial->sort != SORT_GUI) {
				const_cast<kaMaterial *>(backgroundMaterial)->sort = SORT_GUI;
			}
			backgroundMaterial->SetImageClassifications(1);
		}
	}
	backGroundName.SetMaterialPtr(&backgroundMaterial);

	// the parent refreshes the bound ones from the GUI state
	if (parent) {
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
