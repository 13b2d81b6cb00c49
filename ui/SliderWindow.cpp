// The slider window's state, keywords and scroll-bar set-up.
#include "ui/SliderWindow.h"

#include "framework/decl/DeclManager.h"
#include "kalib/Parser.h"
#include "renderer/material/Material.h"

kaSliderWindow::kaSliderWindow(kaDeviceContext *d, kaUserInterfaceLocal *g) : kaWindow(d, g) {
	CommonInit();
}

kaSliderWindow::kaSliderWindow(kaUserInterfaceLocal *g) : kaWindow(g) {
	CommonInit();
}

void kaSliderWindow::CommonInit() {
	value = 0.0f;
	low = 0.0f;
	high = 100.0f;
	thumbWidth = thumbHeight = 0.0f;
	stepSize = 1.0f;
	thumbMaterial = declManager->FindMaterial("_default");
	buddy = nullptr;
	cvar = nullptr;
	liveUpdate = true;
	vertical = verticalFlip = scrollbar = false;
}

kaWinVar *kaSliderWindow::GetWinVarByName(const char *varName, bool fixup, drawWin_t **owner) {
	if (!kaStr::Icmp(varName, "value")) return &value;
	if (!kaStr::Icmp(varName, "cvar")) return &cvarStr;
	if (!kaStr::Icmp(varName, "liveUpdate")) return &liveUpdate;
	if (!kaStr::Icmp(varName, "cvarGroup")) return &cvarGroup;
	return kaWindow::GetWinVarByName(varName, fixup, owner);
}

bool kaSliderWindow::ParseInternalVar(const char *varName, kaParser *src) {
	if (!kaStr::Icmp(varName, "stepsize") || !kaStr::Icmp(varName, "step")) {
		stepSize = src->ParseFloat();
		return true;
	}
	if (!kaStr::Icmp(varName, "low")) {
		low = src->ParseFloat();
		return true;
	}
	if (!kaStr::Icmp(varName, "high")) {
		high = src->ParseFloat();
		return true;
	}
	if (!kaStr::Icmp(varName, "vertical")) {
		vertical = src->ParseBool();
		return true;
	}
	if (!kaStr::Icmp(varName, "verticalflip")) {
		verticalFlip = src->ParseBool();
		return true;
	}
	if (!kaStr::Icmp(varName, "scrollbar")) {
		scrollbar = src->ParseBool();
		return true;
	}
	if (!kaStr::Icmp(varName, "thumbshader")) {
		ParseString(src, thumbShader);
		declManager->FindMaterial(thumbShader);
		return true;
	}
	return kaWindow::ParseInternalVar(varName, src);
}

// A material of the slider, found with a default and drawn in the GUI sort.
static const kaMaterial *SliderMaterial(const char *materialName) {
	const kaMaterial *m = declManager->FindMaterial(materialName);
	if (m && m->sort != SORT_GUI) {
		const_cast<kaMaterial *>(m)->sort = SORT_GUI;
	}
	return m;
}

void kaSliderWindow::InitWithDefaults(const char *sliderName, const kaRectangle &r, const kaVec4 &fore,
	const kaVec4 &mat, const char *background, const char *thumb, bool isVertical, bool isScrollbar) {
	SetInitialState(sliderName);
	rect = r;
	foreColor = fore;
	matColor = mat;
	thumbMaterial = SliderMaterial(thumb);
	thumbWidth = thumbMaterial ? float(thumbMaterial->GetImageWidth()) : 0.0f;
	thumbHeight = thumbMaterial ? float(thumbMaterial->GetImageHeight()) : 0.0f;
	backgroundMaterial = SliderMaterial(background);
	vertical = isVertical;
	scrollbar = isScrollbar;
	flags |= WIN_CAPTUREONCLICK;
}

void kaSliderWindow::SetRange(float l, float h, float step) {
	low = l;
	high = h;
	stepSize = step;
}

void kaSliderWindow::SetValue(float val) {
	value = val;
}
