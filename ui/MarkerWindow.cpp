// The marker window: the statistics file and its preview pictures read on
// activation, the curves plotted into the background image, the markers,
// hover time and stop mark drawn, and the clicks that choose a stop time.
#include "ui/MarkerWindow.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/decl/DeclManager.h"
#include "framework/KeyInput.h"
#include "kalib/Parser.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"
#include "renderer/material/Image.h"
#include "renderer/material/Material.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"

kaMarkerWindow::kaMarkerWindow(kaDeviceContext *d, kaUserInterfaceLocal *g) : kaWindow(d, g) {
	CommonInit();
}

kaMarkerWindow::kaMarkerWindow(kaUserInterfaceLocal *g) : kaWindow(g) {
	CommonInit();
}

// Both constructors end here, so a new member needs its starting value in this one place. In the
// three time and marker members -1 stands for "none", because 0 is a valid marker index and a
// valid time.
void kaMarkerWindow::CommonInit() {
	memset(statRecords, 0, sizeof(statRecords));
	markers.SetGranularity(16);
	statCount = 0;
	plotImage = nullptr;
	markerMaterial = nullptr;
	stopMaterial = nullptr;
	markerColor.Zero();
	currentMarker = -1;
	hoverTime = -1;
	chosenTime = -1;
}

bool kaMarkerWindow::ParseInternalVar(const char *varName, kaParser *src) {
	// Both names are followed by a material name, so they share the parsing and differ only in the
	// member that receives the result. Names are compared without regard to case, and one not
	// handled here goes on to the base class.
	if (!kaStr::Icmp(varName, "markerMat") || !kaStr::Icmp(varName, "markerStop")) {
		kaStr materialName;
		ParseString(src, materialName);
		(!kaStr::Icmp(varName, "markerMat") ? markerMaterial : stopMaterial) = GuiFindMaterial(materialName);
		return true;
	}
	if (!kaStr::Icmp(varName, "markerColor")) {
		ParseVec4(src, markerColor);
		return true;
	}
	return kaWindow::ParseInternalVar(varName, src);
}

// Does nothing when there is no GUI or no desktop yet, so callers need no check of their own.
void kaMarkerWindow::SetDesktopChild(const char *child, const char *var, const char *value) {
	if (gui && gui->GetDesktop()) {
		gui->GetDesktop()->SetChildWinVarVal(child, var, value);
	}
}

// ------------------------------------------------------------ activation

void kaMarkerWindow::ReadStatistics() {
	// An empty name or a file that can't be opened leaves statCount at 0, and Activate then plots
	// nothing and lists no markers.
	kaFile *f = statFile.Length() ? fileSystem->OpenFileRead(statFile) : nullptr;
	if (!f) {
		return;
	}
	int count = 0;
	if (f->ReadInt(count) == 4) {
		// the table holds so many records, and a file holds no more than it has
		if (count > MAX_STAT_RECORDS) {
			count = MAX_STAT_RECORDS;
		}
		for (int i = 0; i < count; i++) {
			int16_t record[4];
			// A record is four 16-bit values, 8 bytes. A short read ends the loop before statCount
			// is raised, so a file cut off in its third record yields two whole ones.
			if (f->Read(record, int(sizeof(record))) != int(sizeof(record))) {
				break;
			}
			for (int k = 0; k < 4; k++) {
				// Negative values become 0 here, which keeps PlotRow from returning a row below
				// the image.
				statRecords[i][k] = record[k] < 0 ? int16_t(0) : record[k];
			}
			statCount++;
		}
	}
	fileSystem->CloseFile(f);
}

void kaMarkerWindow::ListMarkers() {
	kaStr folder;
	statFile.ExtractFilePath(folder);
	kaFileList *files = fileSystem->ListFiles(folder, ".tga", false, true);
	for (int i = 0; i < files->GetNumFiles(); i++) {
		kaStr fileName = files->GetFile(i);
		markerData_t md;
		// The material is looked up by the name as listed, so this must come before the path and
		// extension are stripped for the time. A picture "1200.tga" gives time 1200; a name that
		// doesn't start with a number gives 0.
		md.material = GuiFindMaterial(fileName);
		fileName.StripPath();
		fileName.StripFileExtension();
		md.time = atoi(fileName);
		// The zero width tells Draw that this marker still has to be placed, and keeps
		// MarkerUnderCursor from hitting it before then.
		md.rect = kaRectangle(0, 0, 0, 0);
		markers.Append(md);
	}
	fileSystem->FreeFileList(files);
}

// A value at its full scale reaches the given row; larger ones stay at the
// top row, so that no value plots off the image.
static int PlotRow(int value, float fullScale, float rows) {
	// With a full scale of 100 and 63 rows, 50 gives 31.5 and so row 31, while 200 gives 126 and
	// is held at row 63.
	const int y = int(float(value) / fullScale * rows);
	return y > (kaMarkerWindow::PLOT_HEIGHT - 1) ? (kaMarkerWindow::PLOT_HEIGHT - 1) : y;
}

void kaMarkerWindow::PlotStatistics() {
	static const unsigned char colors[4][4] = {
		{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
	static const float fullScales[4] = {100.0f, 125.0f, 12.0f, 100.0f};
	static const float rows[4] = {63.0f, 63.0f, 62.0f, 63.0f};
	memset(plotImage, 0, size_t(PLOT_WIDTH * PLOT_HEIGHT * 4));
	// Needs at least two records, or the division would be by zero; Activate checks this. Three
	// records give a step of 255.5 and the columns 0, 255 and 511. With more records than columns,
	// neighbours share a column and their segment is a vertical stroke.
	const float step = 511.0f / float(statCount - 1);
	for (int i = 0; i < statCount - 1; i++) {
		const int x1 = int(float(i) * step);
		const int x2 = int(float(i + 1) * step);
		// Later curves are drawn over earlier ones where they cross.
		for (int k = 0; k < 4; k++) {
			Line(x1, PlotRow(statRecords[i][k], fullScales[k], rows[k]), x2,
				PlotRow(statRecords[i + 1][k], fullScales[k], rows[k]), plotImage, colors[k]);
		}
	}
}

void kaMarkerWindow::Activate(bool activate, kaStr &act) {
	kaWindow::Activate(activate, act);
	if (!activate) {
		return;
	}
	SetDesktopChild("markerText", "text", "");
	std::vector<unsigned char> scratch(size_t(PLOT_WIDTH * PLOT_HEIGHT * 4));
	// plotImage only borrows the scratch buffer, which is freed when this method returns. It must
	// therefore be set back to null at the end, after the upload.
	plotImage = scratch.data();
	markers.Clear();
	currentMarker = hoverTime = chosenTime = -1;
	statFile = gui->State().GetString("statData", "");
	// ReadStatistics counts upwards from the present value, so the count has to be cleared before
	// each reading.
	statCount = 0;
	ReadStatistics();
	// One record makes no curve, and without a background material there is no image to plot into.
	// The markers are listed under the same condition, so they stay empty too.
	if (statCount >= 2 && backgroundMaterial) {
		ListMarkers();
		PlotStatistics();
		if (backgroundMaterial->stageCount > 0 && backgroundMaterial->stages[0].texture.image) {
			backgroundMaterial->stages[0].texture.image->UploadScratch(plotImage, PLOT_WIDTH, PLOT_HEIGHT);
		}
	}
	plotImage = nullptr;
}

// ------------------------------------------------------------ plotting

void kaMarkerWindow::Point(int x, int y, unsigned char *pixels, const unsigned char color[4]) {
	// Flips y, as row 0 of the image is its top: y 0 lands in row 63 and y 63 in row 0.
	const int index = x + (PLOT_HEIGHT - 1 - y) * PLOT_WIDTH;
	// x needs its own test, since a column too far right would still give a valid index in the
	// next row: x 512, y 1 would come out as column 0 of row 63. A bad y shows up in the index
	// itself.
	if (x < 0 || x >= PLOT_WIDTH || index < 0 || index >= PLOT_WIDTH * PLOT_HEIGHT) {
		common->Warning("Out of bounds on point %i : %i", x, y);
		return;
	}
	memcpy(pixels + index * 4, color, 4);
}

// Steps one pixel at a time along the longer axis and moves along the other whenever the integer
// error drops below zero. From (0,0) to (4,2) the error starts at 2 and the points are (0,0),
// (1,0), (2,1), (3,1), (4,2). Both ends are drawn, and equal ends give a single point.
void kaMarkerWindow::Line(int x1, int y1, int x2, int y2, unsigned char *pixels, const unsigned char color[4]) {
	const int dx = abs(x2 - x1), dy = abs(y2 - y1);
	const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
	if (dx > dy) {
		int error = dx / 2;
		for (int x = x1, y = y1;; x += sx) {
			Point(x, y, pixels, color);
			if (x == x2) break;
			error -= dy;
			if (error < 0) {
				y += sy;
				error += dx;
			}
		}
	} else {
		int error = dy / 2;
		for (int x = x1, y = y1;; y += sy) {
			Point(x, y, pixels, color);
			if (y == y2) break;
			error -= dx;
			if (error < 0) {
				x += sx;
				error += dy;
			}
		}
	}
}

// ------------------------------------------------------------ drawing and input

static int LoadLength(const kaUserInterfaceLocal *gui) {
	const int length = gui->State().GetInt("loadLength", "0");
	return length == 0 || length == 1 ? 1 : length;
}

void kaMarkerWindow::Draw(int, float, float) {
	const kaRectangle &r = clientRect;
	const int length = LoadLength(gui);
	if (statCount > 1) {
		for (int i = 0; i < markers.Num(); i++) {
			markerData_t &md = markers[i];
			// Placed on the first draw and kept, because MarkerUnderCursor tests these same
			// rectangles. The icon is 16 wide and centred on its time: time 250 of 1000 in a
			// window 400 wide lies at 100, so the icon starts at 92.
			if (md.rect.w == 0.0f) {
				md.rect = kaRectangle(r.x + r.w * (float(md.time) / float(length)) - 8.0f, r.y + r.h - 20.0f,
					16.0f, 16.0f);
			}
			dc->DrawMaterial(md.rect.x, md.rect.y, md.rect.w, md.rect.h, markerMaterial, markerColor);
		}
	}
	const float cx = gui->CursorX(), cy = gui->CursorY();
	if (r.w > 0.0f && cx >= r.x && cx <= r.x + r.w && cy >= r.y + 10.0f && cy <= r.y + 10.0f + r.h) {
		// Kept when the cursor leaves the area, so a click that hits no marker takes the last time
		// shown here.
		hoverTime = WinVar_FloatToInt((cx - r.x) / r.w * float(length));
		kaRectangle tip(cx, cy - 15.0f, 40.0f, 20.0f);
		// Close to the right edge the text moves to the left of the cursor, so that its 40 units
		// stay within the window.
		if (cx > r.x + r.w - 40.0f) {
			tip.x -= 40.0f;
		}
		// A time of 5400 is shown as "01:30".
		dc->DrawText(va("%.2i:%.2i", hoverTime / 3600, (hoverTime / 60) % 60), 0.25f, 0,
			kaDeviceContext::colorWhite, tip, false);
	}
	if (chosenTime >= 0 && stopMaterial) {
		dc->DrawMaterial(r.x + float(chosenTime) / float(length) * r.w - 16.0f, r.y + (r.h - 32.0f) * 0.5f, 32.0f,
			32.0f, stopMaterial, kaVec4(1.0f, 1.0f, 1.0f, 0.65f));
	}
}

int kaMarkerWindow::MarkerUnderCursor() const {
	const float cx = gui->CursorX(), cy = gui->CursorY();
	// Where icons overlap, the first marker in the list wins.
	for (int i = 0; i < markers.Num(); i++) {
		const kaRectangle &mr = markers[i].rect;
		if (mr.w != 0.0f && cx >= mr.x && cx <= mr.x + mr.w && cy >= mr.y && cy <= mr.y + mr.h) {
			return i;
		}
	}
	return -1;
}

void kaMarkerWindow::ShowPreview(int marker) {
	if (marker < 0) {
		SetDesktopChild("markerBackground", "matcolor", "0 0 0 0");
		SetDesktopChild("markerBackground", "text", "No Preview");
		return;
	}
	const kaMaterial *m = markers[marker].material;
	SetDesktopChild("markerBackground", "matcolor", "1 1 1 1");
	SetDesktopChild("markerBackground", "text", "");
	SetDesktopChild("markerBackground", "background", m ? m->GetName() : "");
}

const char *kaMarkerWindow::RouteMouseCoords(float xd, float yd) {
	const char *ret = kaWindow::RouteMouseCoords(xd, yd);
	const int under = MarkerUnderCursor();
	// Without a marker under the cursor the preview falls back to the one last clicked, and to "No
	// Preview" if there is none.
	ShowPreview(under >= 0 ? under : currentMarker);
	return ret;
}

const char *kaMarkerWindow::HandleEvent(const sysEvent_t *event, bool *) {
	if (event->evType != SE_KEY || !event->evValue2) {
		return "";
	}
	const int key = event->evValue;
	if (key == K_SPACE) {
		return "cmdDemoPauseFrame";
	}
	if (key == K_MOUSE2) {
		chosenTime = -1;
		SetDesktopChild("markerText", "text", "");
		gui->SetStateInt("currentMarker", -1);
		return "cmdDemoGotoMarker";
	}
	if (key != K_MOUSE1) {
		return "";
	}
	SetDesktopChild("markerText", "text", "");
	currentMarker = MarkerUnderCursor();
	const int t = currentMarker >= 0 ? markers[currentMarker].time : hoverTime;
	ShowPreview(currentMarker);
	// Despite its name, the state variable receives the chosen time, not the marker's index; -1
	// means that no time is chosen.
	gui->SetStateInt("currentMarker", t);
	chosenTime = t;
	SetDesktopChild("markerText", "text", va("Marker set at %.2i:%.2i", t / 3600, (t / 60) % 60));
	SetDesktopChild("markerText", "visible", "1");
	// The owner is asked to go to the marker only when the time lies beyond the loaded part. With
	// "loadPct" 0.5 and "loadLength" 1000, 500 is loaded: a click at 600 returns the command, one
	// at 400 returns an empty string.
	const float loaded = gui->State().GetFloat("loadPct", "0") * float(gui->State().GetInt("loadLength", "0"));
	return loaded < float(chosenTime) ? "cmdDemoGotoMarker" : "";
}
