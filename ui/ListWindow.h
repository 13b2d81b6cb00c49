// kaListWindow: a scrolling list of text lines read from its GUI's state
// ("<listname>_item_<i>"), optionally cut into columns of text or icons at tab
// characters. The user selects lines with the mouse, the arrow and page
// keys, the wheel or by typing the beginning of a line; the selection goes
// back into the state ("<listname>_sel_<i>", "<listname>_numsel"). A slider
// child is its scroll bar.
#pragma once

#include "kalib/containers/HashTable.h"
#include "ui/Window.h"

class kaSliderWindow;

// One column: its offset from the text rectangle's left and width (-1: to
// the right edge), its alignments and whether it shows text (0) or icons (1).
struct kaTabRect {
	int x;
	int width;
	int align;
	int valign;
	int type;
	kaVec2 iconSize;
	float iconVOffset;
};

class kaListWindow : public kaWindow {
public:
	// Lines past this many are never read from the state.
	static constexpr int MAX_LIST_ITEMS = 1024;

	kaListWindow(kaDeviceContext *dc, kaUserInterfaceLocal *gui);
	explicit kaListWindow(kaUserInterfaceLocal *gui);
	~kaListWindow() override;

	int Allocated() override { return kaWindow::Allocated(); }
	kaWinVar *GetWinVarByName(const char *name, bool winLookup = false, drawWin_t **owner = nullptr) override {
		return kaWindow::GetWinVarByName(name, winLookup, owner);
	}
	const char *HandleEvent(const sysEvent_t *event, bool *updateVisuals) override;
	void PostParse() override;
	void Activate(bool activate, kaStr &act) override;
	void Draw(int time, float x, float y) override;
	void HandleBuddyUpdate(kaWindow *buddy) override;
	void StateChanged(bool redraw) override;
	bool ParseInternalVar(const char *name, kaParser *src) override;

	// The selection; its first entry is the current line.
	void SetCurrentSel(int sel);
	void AddCurrentSel(int sel);
	void ClearSelection(int sel);
	int GetCurrentSel() const { return selection.Num() ? selection[0] : 0; }
	bool IsSelected(int index) const { return selection.FindIndex(index) >= 0; }

	// Reads the lines and the current line from the state and scrolls to it.
	void UpdateList();

	const kaList<kaStr> &Items() const { return items; }
	const kaList<int> &Selection() const { return selection; }
	const kaList<kaTabRect> &Columns() const { return columns; }
	int FirstVisible() const { return firstVisible; }
	kaSliderWindow *Scroller() const { return scroller; }

private:
	void CommonInit();
	void InitScroller(bool horizontal);
	// The column texts read into the column layout.
	void ParseTabs();
	// Lines that fit in the text rectangle.
	int VisibleLines();
	// Keeps the selection on a line and the current line in view, then
	// writes the selection into the state.
	const char *FinishSelection(int key, const char *ret, bool *updateVisuals);
	// One line cut into its columns at the tabs.
	void DrawColumns(const kaStr &line, kaRectangle &r, float width, float scale, const kaVec4 &color);

	kaList<kaTabRect> columns;
	int firstVisible;
	float scrollerThickness;
	bool horizontal;
	kaStr tabStopsText;
	kaStr tabAlignsText;
	kaStr tabVAlignsText;
	kaStr tabTypesText;
	kaStr tabIconSizesText;
	kaStr tabIconVOffsetsText;
	kaHashTable<const kaMaterial *> iconMaterials;
	bool multipleSelection;
	kaList<kaStr> items;
	kaSliderWindow *scroller;
	bool scrollerInserted;  // the scroll bar is one of the children
	kaList<int> selection;
	kaStr listName;
	int lastClickTime;
	int lastTypedTime;
	kaStr typedPrefix;
};
