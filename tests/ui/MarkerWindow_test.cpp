// The marker window read from GUI text: the statistics file plotted into the
// background image (cut to the table and the image), the pictures beside
// it as markers laid out by their time, the hover time, and the clicks that
// choose or clear a stop time and answer the demo commands.
#include <cstring>

#include "GuiTestSupport.h"
#include "framework/KeyInput.h"
#include "ui/MarkerWindow.h"

namespace {

// The background image: keeps what the window uploads.
class ScratchImage : public kaImage {
public:
	// The pixels are copied, four bytes each, so that a test can look at them after the window's
	// own buffer is gone. The this-> is needed because the parameters hide the fields.
	void UploadScratch(const unsigned char *pixels, int width, int height) override {
		uploads++;
		this->width = width;
		this->height = height;
		data.assign(pixels, pixels + width * height * 4);
	}
	// The pixel at column x of row r counted from the top.
	std::vector<int> At(int x, int r) const {
		// In a 512 wide image, column 100 of row 63 starts at byte (63 * 512 + 100) * 4 = 129424.
		// Nothing is checked here, so a test asserts the uploaded size first.
		const size_t i = size_t((r * width + x) * 4);
		return {data[i], data[i + 1], data[i + 2], data[i + 3]};
	}
	int uploads = 0, width = 0, height = 0;
	std::vector<unsigned char> data;
};

const std::vector<int> red = {255, 0, 0, 255}, blue = {0, 0, 255, 255}, yellow = {255, 255, 0, 255},
					   clear = {0, 0, 0, 0};

class MarkerWindow : public gui_test::GuiTextTest {
protected:
	void SetUp() override {
		GuiTextTest::SetUp();
		// The image has to be known before the GUI text is loaded, because its size decides how
		// the window plots.
		decls.SetImage("guis/plot", 512, 64, &plot);
	}
	kaMarkerWindow *LoadMarker() {
		// The window reaches markerText and markerBackground by name. The text "old" and the
		// visible 0 are starting values, there so that a test can see activation and a click
		// change them.
		EXPECT_TRUE(Load("windowDef Desktop { rect 0, 0, 640, 480 "
						 "markerDef m { rect 100, 100, 500, 100 background \"guis/plot\" markerMat \"guis/marker\" "
						 "markerStop \"guis/stop\" markerColor 1, 0.5, 0, 1 } "
						 "windowDef markerText { rect 0, 0, 10, 10 text \"old\" visible 0 } "
						 "windowDef markerBackground { rect 0, 0, 10, 10 } }"));
		return As<kaMarkerWindow>("m");
	}
	// A statistics file: the count, then the records of four values.
	void AddStats(const std::string &path, int count, const std::vector<std::vector<int16_t>> &records) {
		// The count is written apart from the records, so a test can make it disagree with them.
		// Three records give 4 + 3 * 8 = 28 bytes, in the byte order of the machine.
		std::string bytes(reinterpret_cast<const char *>(&count), 4);
		for (const auto &r : records) {
			for (int16_t v : r) bytes.append(reinterpret_cast<const char *>(&v), 2);
		}
		services.files.AddFile(path, bytes);
	}
	void Activate(const char *stats) {
		// The file is read on activation, so its path must be in the state by then.
		gui.SetStateString("statData", stats);
		gui.Activate(true, 0);
	}
	std::string Event(int key, bool down = true) {
		sysEvent_t ev = {SE_KEY, key, down ? 1 : 0, 0, nullptr};
		bool visuals = false;
		// The event goes straight to the window, so neither the focus nor the desktop's choice of
		// child matters. The cursor still comes from the GUI.
		const char *r = Win("m")->HandleEvent(&ev, &visuals);
		return r ? r : "(null)";
	}
	std::vector<const gui_test::Pic *> PicsOf(const char *material) {
		std::vector<const gui_test::Pic *> out;
		for (const gui_test::Pic &p : render.pics) {
			if (p.material == decls.FindMaterial(material, false)) out.push_back(&p);
		}
		return out;
	}
	ScratchImage plot;
};

TEST_F(MarkerWindow, TheStatisticsArePlottedIntoTheBackgroundImage) {
	// value 1 rises to full scale and falls; value 3 is far past its scale of 12
	AddStats("demos/run/stats.dat", 3, {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 0, 30000, -5}});
	kaMarkerWindow *w = LoadMarker();
	Activate("demos/run/stats.dat");
	EXPECT_EQ(w->StatCount(), 3);
	ASSERT_EQ(plot.uploads, 1);
	ASSERT_EQ(plot.width, 512);
	ASSERT_EQ(plot.height, 64);
	// Three records spread over 512 columns fall at about columns 0, 255 and 511, which is why
	// these columns are looked at.
	EXPECT_EQ(plot.At(255, 0), red) << "full scale reaches the top row";
	EXPECT_EQ(plot.At(0, 0), clear);
	EXPECT_EQ(plot.At(100, 63), yellow) << "the zero lines along the bottom, yellow drawn last";
	EXPECT_EQ(plot.At(511, 0), blue) << "a value past its scale stays on the top row";
	// The 30000 and the -5 both leave the scale, and both are kept inside the image before any
	// point is set.
	EXPECT_FALSE(Warned("Out of bounds")) << TakeLogged();

	uint8_t pixels[512 * 64 * 4] = {};
	const unsigned char white[4] = {255, 255, 255, 255};
	// Rows run from 0 to 63 and columns from 0 to 511, so 64 and 512 are the first values outside.
	w->Point(3, 64, pixels, white);
	EXPECT_TRUE(Warned("Out of bounds on point 3 : 64"));
	// Without a check of its own, column 512 would still be an offset inside the buffer and would
	// colour the start of a neighbouring row.
	w->Point(512, 0, pixels, white);
	EXPECT_TRUE(Warned("Out of bounds on point 512 : 0")) << "no wrap into the next row";
	// The line's y counts from the bottom: 0 is row 63 of the buffer and 1 is row 62. Each column
	// must have a pixel in one of the two.
	w->Line(0, 0, 3, 1, pixels, white);
	for (int x = 0; x <= 3; x++) {
		EXPECT_TRUE(pixels[(63 * 512 + x) * 4] || pixels[(62 * 512 + x) * 4]) << "both ends and between: " << x;
	}
}

TEST_F(MarkerWindow, FilesThatPlotNothing) {
	struct Case {
		int count;
		int records;
		int expected;
	};
	// A line needs two records, so a single one is read but not plotted. A negative count reads
	// nothing, and a count larger than the file gives the records that are really there: 3 for
	// 100000, 1 for 2.
	const Case cases[] = {{1, 1, 1}, {-5, 3, 0}, {100000, 3, 3}, {2, 1, 1}};
	for (const Case &c : cases) {
		plot.uploads = 0;
		AddStats("demos/x/stats.dat", c.count, std::vector<std::vector<int16_t>>(size_t(c.records), {1, 2, 3, 4}));
		// The picture is there in every round, so an empty marker list comes from the statistics
		// and not from a lack of pictures.
		services.files.AddFile("demos/x/10.tga", "");
		kaMarkerWindow *w = LoadMarker();
		Activate("demos/x/stats.dat");
		EXPECT_EQ(w->StatCount(), c.expected) << c.count;
		EXPECT_EQ(plot.uploads, c.expected >= 2 ? 1 : 0) << c.count;
		EXPECT_EQ(w->Markers().Num(), c.expected >= 2 ? 1 : 0) << c.count;
	}
	kaMarkerWindow *w = LoadMarker();
	Activate("demos/missing/stats.dat");
	EXPECT_EQ(w->StatCount(), 0);
}

TEST_F(MarkerWindow, MarkersAreLaidOutByTheirTimeAndHoverShowsHoursAndMinutes) {
	AddStats("demos/run/stats.dat", 2, {{1, 1, 1, 1}, {2, 2, 2, 2}});
	// The number in the file name is the marker's time. The text file beside it must not become a
	// marker.
	services.files.AddFile("demos/run/125.tga", "");
	services.files.AddFile("demos/run/notes.txt", "");
	kaMarkerWindow *w = LoadMarker();
	gui.SetStateInt("loadLength", 1000);
	Activate("demos/run/stats.dat");
	ASSERT_EQ(w->Markers().Num(), 1);
	EXPECT_EQ(w->Markers()[0].time, 125);
	EXPECT_EQ(decls.NameOf(w->Markers()[0].material), "demos/run/125.tga");

	// The window is 500 wide and stands for a length of 1000, so 62.5 from its left edge is 62.5 /
	// 500 * 1000 = 125, the time of the picture.
	gui.SetCursor(100.0f + 62.5f, 160.0f);
	render.pics.clear();
	gui.Redraw(0);
	const std::vector<const gui_test::Pic *> marks = PicsOf("guis/marker");
	ASSERT_EQ(marks.size(), 1u);
	EXPECT_FLOAT_EQ(marks[0]->X(), 100.0f + 500.0f * 0.125f - 8.0f);
	EXPECT_FLOAT_EQ(marks[0]->Y(), 100.0f + 100.0f - 20.0f);
	EXPECT_EQ(marks[0]->color, kaVec4(1.0f, 0.5f, 0.0f, 1.0f));
	EXPECT_EQ(w->HoverTime(), 125);
	// Counted in seconds, 125 is two minutes and a remainder that is dropped.
	EXPECT_EQ(render.Lines(), std::vector<std::string>{"00:02"});

	gui.SetStateInt("loadLength", 0);
	LoadMarker();
	w = As<kaMarkerWindow>("m");
	Activate("demos/run/stats.dat");
	gui.Redraw(0);
	// The marker lands at 100 + 62500 - 8 = 62592, far outside the window, but the length of 0 is
	// never divided by.
	EXPECT_FLOAT_EQ(w->Markers()[0].rect.x, 100.0f + 500.0f * 125.0f - 8.0f) << "a length of 0 counts as 1";
}

TEST_F(MarkerWindow, ClicksChooseOrClearTheStopTime) {
	AddStats("demos/run/stats.dat", 2, {{1, 1, 1, 1}, {2, 2, 2, 2}});
	services.files.AddFile("demos/run/125.tga", "");
	kaMarkerWindow *w = LoadMarker();
	gui.SetStateInt("loadLength", 1000);
	gui.SetStateFloat("loadPct", 0.5f);
	Activate("demos/run/stats.dat");
	EXPECT_STREQ(Simple("markerText")->text.c_str(), "") << "activation empties the text";

	// 350 of 500 is 0.7 of the length, so time 700. With loadPct at 0.5 the loaded part ends at
	// 500, and a later time makes the click answer with the command.
	gui.SetCursor(100.0f + 350.0f, 150.0f);
	gui.Redraw(0);
	EXPECT_EQ(w->HoverTime(), 700);
	EXPECT_EQ(Event(K_MOUSE1), "cmdDemoGotoMarker") << "beyond the loaded half";
	EXPECT_EQ(w->ChosenTime(), 700);
	EXPECT_EQ(gui.GetStateInt("currentMarker"), 700);
	EXPECT_STREQ(Simple("markerText")->text.c_str(), "Marker set at 00:11");
	EXPECT_TRUE(bool(Simple("markerText")->visible));
	EXPECT_STREQ(Simple("markerBackground")->text.c_str(), "No Preview");
	render.pics.clear();
	gui.Redraw(0);
	ASSERT_EQ(PicsOf("guis/stop").size(), 1u);
	// The picture is centred on the chosen time: 100 + 350 - 16 = 434.
	EXPECT_FLOAT_EQ(PicsOf("guis/stop")[0]->X(), 100.0f + 0.7f * 500.0f - 16.0f);
	EXPECT_EQ(PicsOf("guis/stop")[0]->color.w, 0.65f);

	// The marker covers y from 180 down, so 190 hits it. Its time of 125 is below the loaded 500,
	// and the click therefore needs no command, but it does show the marker's picture.
	gui.SetCursor(100.0f + 62.5f, 190.0f);  // on the marker
	EXPECT_EQ(Event(K_MOUSE1), "") << "within the loaded part";
	EXPECT_EQ(w->CurrentMarker(), 0);
	EXPECT_EQ(w->ChosenTime(), 125);
	EXPECT_STREQ(Simple("markerBackground")->backGroundName.c_str(), "demos/run/125.tga");
	EXPECT_EQ(kaVec4(Simple("markerBackground")->matColor), kaVec4(1, 1, 1, 1));

	EXPECT_EQ(Event(K_MOUSE2), "cmdDemoGotoMarker");
	// The second button clears the choice, both in the window and in the state, where -1 stands
	// for no stop time.
	EXPECT_EQ(w->ChosenTime(), -1);
	EXPECT_EQ(gui.GetStateInt("currentMarker"), -1);
	EXPECT_EQ(Event(K_SPACE), "cmdDemoPauseFrame");
	EXPECT_EQ(Event(K_MOUSE1, false), "") << "releases count for nothing";
	EXPECT_EQ(Event('a'), "");
}

}  // namespace
