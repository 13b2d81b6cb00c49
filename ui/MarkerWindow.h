// kaMarkerWindow: a time line for reviewing a recorded play-through. On
// activation it reads the statistics file the GUI state names ("statData"),
// plots four curves of its values into the background material's image and
// lists the preview pictures beside the file, each named after its time.
// Hovering shows a time, a click chooses a stop time and answers the
// commands the GUI's owner runs ("cmdDemoGotoMarker", "cmdDemoPauseFrame").
#pragma once

#include <cstdint>

#include "ui/Window.h"

struct markerData_t {
	int time;
	const kaMaterial *material;
	kaRectangle rect;  // all 0 until the marker is first drawn
};

class kaMarkerWindow : public kaWindow {
public:
	// Records the statistics table holds; later ones in a file are not read.
	static constexpr int MAX_STAT_RECORDS = 7200;
	static constexpr int PLOT_WIDTH = 512;
	static constexpr int PLOT_HEIGHT = 64;

	kaMarkerWindow(kaDeviceContext *dc, kaUserInterfaceLocal *gui);
	explicit kaMarkerWindow(kaUserInterfaceLocal *gui);

	int Allocated() override { return kaWindow::Allocated(); }
	const char *HandleEvent(const sysEvent_t *event, bool *updateVisuals) override;
	void PostParse() override { kaWindow::PostParse(); }
	void Activate(bool activate, kaStr &act) override;
	void Draw(int time, float x, float y) override;
	void MouseExit() override { kaWindow::MouseExit(); }
	void MouseEnter() override { kaWindow::MouseEnter(); }
	const char *RouteMouseCoords(float xd, float yd) override;
	bool ParseInternalVar(const char *name, kaParser *src) override;

	// Plotting into the scratch image (row 0 at the top, y growing upwards);
	// a point outside it is warned about and skipped.
	// Pixels and colours are 4 bytes in the order red, green, blue, alpha.
	void Point(int x, int y, unsigned char *pixels, const unsigned char color[4]);
	void Line(int x1, int y1, int x2, int y2, unsigned char *pixels, const unsigned char color[4]);

	int StatCount() const { return statCount; }
	const kaList<markerData_t> &Markers() const { return markers; }
	int ChosenTime() const { return chosenTime; }
	int HoverTime() const { return hoverTime; }
	int CurrentMarker() const { return currentMarker; }

private:
	void CommonInit();
	void ReadStatistics();
	void ListMarkers();
	void PlotStatistics();
	// The marker whose drawn rectangle holds the cursor, -1 when none.
	int MarkerUnderCursor() const;
	// Shows a marker's picture in "markerBackground", or "No Preview".
	void ShowPreview(int marker);
	void SetDesktopChild(const char *child, const char *var, const char *value);

	int16_t statRecords[MAX_STAT_RECORDS][4];
	kaList<markerData_t> markers;
	kaStr statFile;
	int statCount;
	unsigned char *plotImage;
	const kaMaterial *markerMaterial;
	const kaMaterial *stopMaterial;
	kaVec4 markerColor;
	int currentMarker;
	int hoverTime;
	int chosenTime;
};
