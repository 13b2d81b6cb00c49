// The list window: its keywords and column layout, the lines read from the
// GUI state, selection by keys, clicks and typing with the selection
// written back, and the lines drawn in their columns.
#include "ui/ListWindow.h"

#include <algorithm>
#include <cstdlib>

#include "framework/KeyInput.h"
#include "framework/decl/DeclManager.h"
#include "kalib/Parser.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"
#include "renderer/material/Material.h"
#include "ui/DeviceContext.h"
#include "ui/SliderWindow.h"
#include "ui/UserInterfaceLocal.h"

// Shows numbered text entries from the GUI state as rows and lets the user select among them.
// UpdateList copies the entries into items and works out the scroll range, the top row and the
// selection; it runs on activation and on every state change. HandleEvent moves the selection or
// the top row, then FinishSelection clamps both, moves the scroll bar and writes the selection
// back to the state. Draw starts at firstVisible and uses the columns that ParseTabs built after
// the keywords were read. firstVisible and the scroll bar's value have to be kept in step.
kaListWindow::kaListWindow(kaDeviceContext *d, kaUserInterfaceLocal *g) : kaWindow(d, g), iconMaterials(256) {
	CommonInit();
}

kaListWindow::kaListWindow(kaUserInterfaceLocal *g) : kaWindow(g), iconMaterials(256) {
	CommonInit();
}

kaListWindow::~kaListWindow() {
	if (children.FindIndex(scroller) < 0 && !scrollerInserted) {
		delete scroller;  // never became a child, so the children do not release it
	}
}

void kaListWindow::CommonInit() {
	columns.SetGranularity(16);
	typedPrefix = "";
	lastTypedTime = 0;
	lastClickTime = 0;
	firstVisible = 0;
	scrollerThickness = 0.0f;
	horizontal = false;
	multipleSelection = false;
	// Made along with the window, so the other methods can use the scroll bar without a null test;
	// PostParse attaches it later.
	scroller = new kaSliderWindow(dc, gui);
	scrollerInserted = false;
}

// ------------------------------------------------------------ keywords

bool kaListWindow::ParseInternalVar(const char *varName, kaParser *src) {
	if (!kaStr::Icmp(varName, "horizontal")) {
		horizontal = src->ParseBool();
		return true;
	}
	if (!kaStr::Icmp(varName, "multipleSel")) {
		multipleSelection = src->ParseBool();
		return true;
	}
	struct TextKeyword {
		const char *name;
		kaStr kaListWindow::*field;
	};
	// These texts are only stored here. ParseTabs reads them once the whole window is parsed, so
	// the keywords may come in any order.
	static const TextKeyword texts[] = {
		{"listname", &kaListWindow::listName}, {"tabstops", &kaListWindow::tabStopsText},
		{"tabaligns", &kaListWindow::tabAlignsText}, {"tabvaligns", &kaListWindow::tabVAlignsText},
		{"tabTypes", &kaListWindow::tabTypesText}, {"tabIconSizes", &kaListWindow::tabIconSizesText},
		{"tabIconVOffset", &kaListWindow::tabIconVOffsetsText},
	};
	for (const TextKeyword &k : texts) {
		if (!kaStr::Icmp(varName, k.name)) {
			ParseString(src, this->*k.field);
			return true;
		}
	}
	if (!kaStr::Icmpn(varName, "mtr_", 4)) {
		kaStr materialName;
		ParseString(src, materialName);
		const kaMaterial *mat = declManager->FindMaterial(materialName);
		if (mat) {
			mat->SetImageClassifications(1);
			// A defaulted material keeps its own sort. For the others the change is made on the
			// declaration itself, which is why the const has to be cast away.
			if (!(mat->materialFlags & MF_DEFAULTED)) {
				const_cast<kaMaterial *>(mat)->sort = SORT_GUI;
			}
		}
		// The key is the whole keyword with its prefix, so a cell must read mtr_lock to show the
		// material given under mtr_lock.
		iconMaterials.Set(varName, mat);
		return true;
	}
	return kaWindow::ParseInternalVar(varName, src);
}

// ------------------------------------------------------------ set-up

// The numbers of a column text, commas between them skipped.
static void ReadColumnNumbers(const kaStr &text, const char *sourceName, kaList<int> *ints, kaList<float> *floats,
	kaList<kaVec2> *sizes) {
	if (!text.Length()) {
		return;
	}
	kaParser src(text.c_str(), text.Length(), sourceName,
		LEXER_ERRORS_AS_WARNINGS | LEXER_NO_STRING_CONCAT | LEXER_NO_STRING_ESCAPES);
	kaToken tok;
	while (src.ReadToken(&tok)) {
		if (tok == ",") {
			continue;
		}
		// The caller passes one list and leaves the other two null; the sizes are used when both
		// number lists are null.
		if (ints) {
			ints->Append(atoi(tok));
		} else if (floats) {
			floats->Append(float(atof(tok)));
		} else {
			// a size is a width, a comma and a height
			kaVec2 size(float(atoi(tok)), 0.0f);
			// This read swallows the comma inside a pair, while the one between pairs is skipped
			// at the top of the loop. "16,16,32,8" thus gives 16 by 16 and 32 by 8. A width at the
			// end of the text keeps the height 0.
			src.ReadToken(&tok);
			if (src.ReadToken(&tok)) {
				size.y = float(atoi(tok));
			}
			sizes->Append(size);
		}
	}
}

void kaListWindow::ParseTabs() {
	kaList<int> stops, aligns, valigns, types;
	kaList<kaVec2> sizes;
	kaList<float> offsets;
	ReadColumnNumbers(tabStopsText, "tabstops", &stops, nullptr, nullptr);
	ReadColumnNumbers(tabAlignsText, "tabaligns", &aligns, nullptr, nullptr);
	ReadColumnNumbers(tabVAlignsText, "tabvaligns", &valigns, nullptr, nullptr);
	ReadColumnNumbers(tabTypesText, "tabtypes", &types, nullptr, nullptr);
	ReadColumnNumbers(tabIconSizesText, "tabiconsizes", nullptr, nullptr, &sizes);
	ReadColumnNumbers(tabIconVOffsetsText, "tabiconvoffsets", nullptr, &offsets, nullptr);
	columns.Clear();
	// The tab stops alone decide how many columns there are. Settings missing for a column become
	// 0, and surplus ones are ignored.
	for (int i = 0; i < stops.Num(); i++) {
		kaTabRect r;
		r.x = stops[i];
		// A column ends 4 units before the next stop, and -1 lets the last one run to the edge of
		// the row. Stops 0, 100 and 250 give the widths 96, 146 and -1.
		r.width = i < stops.Num() - 1 ? stops[i + 1] - stops[i] - 4 : -1;
		// alignments count only when every column has one
		r.align = aligns.Num() == stops.Num() ? aligns[i] : 0;
		r.valign = i < valigns.Num() ? valigns[i] : 0;
		r.type = i < types.Num() ? types[i] : 0;
		r.iconSize = i < sizes.Num() ? sizes[i] : kaVec2(0.0f, 0.0f);
		r.iconVOffset = i < offsets.Num() ? offsets[i] : 0.0f;
		columns.Append(r);
	}
}

void kaListWindow::PostParse() {
	// The base class goes first, and the columns need the stored keyword texts, so none of this
	// can move into CommonInit.
	kaWindow::PostParse();
	InitScroller(horizontal);
	ParseTabs();
	flags |= WIN_CANFOCUS;
}

void kaListWindow::InitScroller(bool isHorizontal) {
	scrollerThickness = kaSliderWindow::AttachScrollBar(this, scroller, scrollerInserted, isHorizontal);
}

// ------------------------------------------------------------ the lines and the selection

void kaListWindow::SetCurrentSel(int sel) {
	// The value is not checked here. HandleEvent may pass -1 or a row past the end and relies on
	// FinishSelection to bring it back into range.
	selection.Clear();
	selection.Append(sel);
}

void kaListWindow::AddCurrentSel(int sel) {
	// Does not look for duplicates, so the caller has to test IsSelected first; ClearSelection
	// removes a single match.
	selection.Append(sel);
}

void kaListWindow::ClearSelection(int sel) {
	const int i = selection.FindIndex(sel);
	if (i >= 0) {
		selection.RemoveIndex(i);
	}
}

int kaListWindow::VisibleLines() {
	const float lineHeight = GetMaxCharHeight();
	// A line height of 0 would divide by zero, so it counts as no visible lines.
	return lineHeight > 0.0f ? WinVar_FloatToInt(textRect.h / lineHeight) : 0;
}

void kaListWindow::UpdateList() {
	items.Clear();
	const kaDict &state = gui->State();
	for (int i = 0; i < MAX_LIST_ITEMS; i++) {
		const kaKeyValue *kv = state.FindKey(va("%s_item_%i", listName.c_str(), i));
		// The first missing key ends the list, while a key with an empty value is merely skipped.
		// kaListGUILocal blanks the keys past its end and does not remove them, so blanks must not
		// turn into rows.
		if (!kv) {
			break;
		}
		if (kv->GetValue().Length()) {
			items.Append(kv->GetValue());
		}
	}
	const int lines = items.Num();
	const int fit = VisibleLines();
	const int sel = state.GetInt(va("%s_sel_0", listName.c_str()), "0");
	// When the rows fit with room to spare the range collapses to 0, which Draw and
	// FinishSelection take as the sign that there is nothing to scroll.
	if (lines < fit) {
		scroller->SetRange(0.0f, 0.0f, 1.0f);
		firstVisible = 0;
		scroller->SetValue(0.0f);
	} else {
		scroller->SetRange(0.0f, float(lines - fit + 1), 1.0f);
		// The old scroll position is kept where it still makes sense, so that a state change does
		// not throw the user back to the top.
		float v = scroller->GetValue();
		if (v > float(lines - 1)) {
			v = float(lines - 1);
		}
		if (v < 0.0f) {
			v = 0.0f;
		}
		// A selection outside the view is brought to about the middle. With 20 lines, 8 fitting, v
		// at 0 and row 15 selected, the range ends at 13 and fitEnd is 8, so v becomes 15 - 4 =
		// 11.
		const float fitEnd = std::min(scroller->GetHigh(), v + float(fit));
		if (sel >= 0 && (v > float(sel) || float(sel) > fitEnd)) {
			v = std::max(0.0f, float(sel) - 0.5f * float(fit));
		}
		scroller->SetValue(v);
		firstVisible = WinVar_FloatToInt(v);
	}
	SetCurrentSel(sel);
	// A half-finished double click or typed prefix refers to the old rows, so both are forgotten.
	lastClickTime = 0;
	lastTypedTime = 0;
	typedPrefix = "";
}

void kaListWindow::Activate(bool activate, kaStr &act) {
	kaWindow::Activate(activate, act);
	if (activate) {
		UpdateList();
	}
}

void kaListWindow::StateChanged(bool redraw) {
	kaWindow::StateChanged(redraw);
	UpdateList();
}

void kaListWindow::HandleBuddyUpdate(kaWindow *) {
	// Carries a move of the scroll bar over to the rows; FinishSelection does the opposite.
	firstVisible = WinVar_FloatToInt(scroller->GetValue());
}

// ------------------------------------------------------------ input

static bool IsTypedCharacter(int c) {
	return (c >= 32 && c <= 126) || (c >= 161 && c <= 255);
}

const char *kaListWindow::HandleEvent(const sysEvent_t *event, bool *updateVisuals) {
	// The base class sees the event first. Its command is kept in ret for the paths that add none
	// of their own.
	const char *ret = kaWindow::HandleEvent(event, updateVisuals);
	const int visible = VisibleLines();
	const int now = gui->GetTime();
	const int lines = items.Num();
	if (event->evType == SE_CHAR) {
		if (!IsTypedCharacter(event->evValue)) {
			return ret;
		}
		// Keys typed no more than a second apart build up one prefix, so b and then a looks for
		// "ba". The first row that matches, ignoring case, is selected; without a match the
		// selection stays.
		if (now > lastTypedTime + 1000) {
			typedPrefix = "";
		}
		typedPrefix += char(event->evValue);
		lastTypedTime = now;
		for (int i = 0; i < lines; i++) {
			if (!kaStr::Icmpn(items[i], typedPrefix, typedPrefix.Length())) {
				SetCurrentSel(i);
				break;
			}
		}
		return FinishSelection(0, ret, updateVisuals);
	}
	if (event->evType != SE_KEY || !event->evValue2) {
		return ret;
	}
	const int key = event->evValue;
	const float cx = gui->CursorX(), cy = gui->CursorY();
	if ((key == K_MOUSE1 || key == K_MOUSE2) && scroller->Contains(cx, cy)) {
		return ret;  // the scroll bar has it
	}
	const bool ctrl = kaKeyInput::IsDown(K_CTRL);
	int step = 0;
	switch (key) {
		case K_ENTER:
		case K_KP_ENTER: RunScript(ON_ENTER); return cmd;
		case K_UPARROW: step = -1; break;
		case K_DOWNARROW: step = 1; break;
		// A page step is half the visible rows, so that some of them stay in view: with 9 visible
		// it moves by 4.
		case K_PGUP: step = -(visible / 2); break;
		case K_PGDN: step = visible / 2; break;
		case K_MWHEELUP: step = -1; break;
		case K_MWHEELDOWN: step = 1; break;
		case K_MOUSE1: {
			if (!Contains(cx, cy)) {
				return ret;
			}
			float y = cy;
			kaVec2 scale, offset;
			// An anchored window is drawn scaled and shifted, so the cursor is mapped back before
			// it is compared with the unscaled row positions.
			if (cstAnchor != -1 &&
				kaDeviceContext::CstGetParams(cstAnchor, cstAnchorTo, cstAnchorFactor, scale, offset)) {
				y = (y - offset.y) / scale.y;
			}
			const float lineHeight = GetMaxCharHeight();
			// Rows start 3 units below the top of the window, as in Draw. With firstVisible 5, a
			// line height of 16 and a click 51 units down, (51 - 3) / 16 = 3 gives row 8.
			const int line =
				firstVisible + (lineHeight > 0.0f ? WinVar_FloatToInt((y - actualY - 3.0f) / lineHeight) : 0);
			// A click below the last row selects the last row. In an empty list this is -1, and
			// FinishSelection ends at -1 as well.
			if (line < 0 || line >= lines) {
				SetCurrentSel(lines - 1);
			} else if (multipleSelection && ctrl) {
				if (IsSelected(line)) {
					ClearSelection(line);
				} else {
					AddCurrentSel(line);
				}
			} else if (IsSelected(line) && now < lastClickTime + 300) {
				RunScript(ON_ENTER);
				return cmd;
			} else {
				SetCurrentSel(line);
				lastClickTime = now;
			}
			return FinishSelection(key, ret, updateVisuals);
		}
		default: return ret;
	}
	// With control held the step scrolls the view and leaves the selection where it is.
	// FinishSelection tests the same key, or it would pull the view straight back.
	if (ctrl) {
		firstVisible += step;
	} else {
		SetCurrentSel(GetCurrentSel() + step);
	}
	return FinishSelection(key, ret, updateVisuals);
}

const char *kaListWindow::FinishSelection(int key, const char *ret, bool *updateVisuals) {
	const int lines = items.Num();
	// The lower bound is applied before the upper one, so in an empty list the selection goes from
	// 0 to -1, which marks that no row is selected.
	if (selection.Num() && selection[0] < 0) {
		SetCurrentSel(0);
	}
	if (GetCurrentSel() >= lines) {
		SetCurrentSel(lines - 1);
	}
	if (scroller->GetHigh() > 0.0f) {
		if (!kaKeyInput::IsDown(K_CTRL)) {
			const int current = GetCurrentSel();
			// One row of context stays above the selection: with row 5 selected, a top row of 8
			// moves to 4.
			if (firstVisible > current - 1) {
				firstVisible = current - 1;
			}
			// The same margin applies below. With 10 visible rows and row 20 selected the top row
			// is at least 12, so rows 12 to 21 are in view.
			const int lowest = current - VisibleLines() + 2;
			if (firstVisible < lowest) {
				firstVisible = lowest;
			}
		}
		// These limits come last because the margins can ask for a row before the start, such as
		// -1 when row 0 is selected.
		if (firstVisible > lines - 2) {
			firstVisible = lines - 2;
		}
		if (firstVisible < 0) {
			firstVisible = 0;
		}
		scroller->SetValue(float(firstVisible));
	} else {
		firstVisible = 0;
		scroller->SetValue(0.0f);
	}
	// A real left click has already been through the base class at the top of HandleEvent, so only
	// the other inputs need a made-up press. Its result replaces the earlier command.
	if (key != K_MOUSE1) {
		// the press that the windows above see, so that their "onAction" runs
		const sysEvent_t press = sys->GenerateMouseButtonEvent(1, true);
		ret = kaWindow::HandleEvent(&press, updateVisuals);
	}
	// Keys left by a longer earlier selection are not removed here, so a reader has to take the
	// number of valid ones from the numsel key.
	for (int i = 0; i < selection.Num(); i++) {
		gui->SetStateInt(va("%s_sel_%i", listName.c_str(), i), selection[i]);
	}
	if (!selection.Num()) {
		gui->SetStateInt(va("%s_sel_%i", listName.c_str(), 0), 0);
	}
	gui->SetStateInt(va("%s_numsel", listName.c_str()), selection.Num());
	return ret;
}

// ------------------------------------------------------------ drawing

void kaListWindow::DrawColumns(const kaStr &line, kaRectangle &r, float width, float scale, const kaVec4 &color) {
	const int length = line.Length();
	int start = 0;
	// Cells are separated by tabs, and k counts the empty ones too, so a missing value does not
	// shift later cells into the wrong column.
	for (int k = 0; start < length; k++) {
		int end = line.Find('\t', start);
		if (end < 0) {
			end = length;
		}
		// This test stands before the clip rectangle is pushed, so leaving the loop here keeps
		// pushes and pops balanced.
		if (k >= columns.Num()) {
			common->Warning("kaListWindow::Draw: gui '%s' window '%s' tabInfo.Num() exceeded", gui->Name(),
				name.c_str());
			break;
		}
		const kaTabRect &col = columns[k];
		const kaStr piece = line.Mid(start, end - start);
		r.x = textRect.x + float(col.x);
		r.w = col.width == -1 ? width - float(col.x) : float(col.width);
		dc->PushClipRect(r);
		if (col.type == 0) {
			dc->DrawText(piece, scale, col.align, color, r, false, -1);
		} else if (col.type == 1 && piece.Length()) {
			const kaMaterial **found = nullptr;
			const kaMaterial *icon =
				iconMaterials.Get(piece, &found) ? *found : declManager->FindMaterial("_default");
			const kaVec2 &size = col.iconSize;
			float ix = 0.0f, iy = 0.0f;
			switch (col.align) {
				case 0: ix = r.x; break;
				// Centred on the cell: with x 100, width 60 and an icon 16 wide, the icon starts
				// at 100 + 30 - 8 = 122.
				case 1: ix = r.x + r.w * 0.5f - size.x * 0.5f; break;
				case 2: ix = r.x + r.w - size.x; break;
				default: break;
			}
			switch (col.valign) {
				case 0: iy = r.y + col.iconVOffset; break;
				case 1: iy = r.y + r.h * 0.5f - size.y * 0.5f + col.iconVOffset; break;
				case 2: iy = r.y + r.h - size.y + col.iconVOffset; break;
				default: break;
			}
			dc->DrawMaterial(ix, iy, size.x, size.y, icon, kaVec4(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 1.0f);
		}
		dc->PopClipRect();
		start = end + 1;
	}
	// The caller uses the same rectangle for the next row, so the column's position and width are
	// undone.
	r.x = textRect.x;
	r.w = width;
}

void kaListWindow::Draw(int, float, float) {
	kaRectangle r = textRect;
	float bottom = r.y + r.h;
	float width = r.w;
	// A range above 0 means that there is something to scroll, so room is taken from the bottom or
	// the right side for the bar.
	if (scroller->GetHigh() > 0.0f) {
		if (horizontal) {
			bottom -= scrollerThickness;
		} else {
			width -= scrollerThickness;
			r.w = width;
		}
	}
	const float lineHeight = GetMaxCharHeight();
	const float scale = textScale;
	const float cx = gui->CursorX(), cy = gui->CursorY();
	// Cleared here so that no row is drawn in the hover colour once the cursor has left the
	// window.
	if (noEvents || !Contains(cx, cy)) {
		hover = false;
	}
	for (int i = firstVisible; i < items.Num(); i++) {
		if (IsSelected(i)) {
			r.h = lineHeight;
			dc->DrawFilledRect(r.x, r.y + 3.0f, r.w, r.h, borderColor);
			if (flags & WIN_FOCUS) {
				kaVec4 outline = borderColor;
				outline.w = 1.0f;
				dc->DrawRect(r.x, r.y + 3.0f, r.w, r.h, 1.0f, outline);
			}
		}
		// The hover area is one unit shorter than the row, so neighbouring rows do not both light
		// up at their common edge.
		const kaRectangle lineRect(r.x, r.y + 1.0f, r.w, lineHeight - 1.0f);
		const kaVec4 color = hover && !noEvents && lineRect.Contains(cx, cy) ? hoverColor : foreColor;
		// The text box is 3 units taller than the row, to match the offset of the selection bar;
		// the step to the next row remains lineHeight.
		r.h = lineHeight + 3.0f;
		if (!columns.Num()) {
			dc->DrawText(items[i], scale, 0, color, r, false, -1);
		} else {
			DrawColumns(items[i], r, width, scale, color);
		}
		r.y += lineHeight;
		// Tested after the step, so a row that starts above the bottom edge is still drawn even if
		// it does not fit completely.
		if (r.y > bottom) {
			break;
		}
	}
}
