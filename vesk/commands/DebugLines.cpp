/*
 * Keeps a fixed table of debug lines that console commands add, remove, blink and list, and draws
 * the used ones whenever D_DrawDebugLines runs. The commands ask CheatsOk first; drawing needs
 * only a render world. A line's number is not its slot but its place among the used slots, so
 * removing a line lowers the numbers of those after it. Listing and lookup both count in table
 * order, which keeps their numbers in step.
 */
#include "vesk/commands/DebugLines.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "framework/services/RenderWorld.h"
#include "vesk/Game_local.h"

namespace {

const int MAX_DEBUGLINES = 128;

struct debugLineSlot_t {
	bool used;
	kaVec3 start, end;
	int color;  // bit 0 red, bit 1 green, bit 2 blue
	bool blink;  // drawn every other 512 ms
	bool arrow;  // a head at the end
};

// Static storage starts zeroed, so each slot begins unused.
debugLineSlot_t debugLines[MAX_DEBUGLINES];

// The n-th used slot in table order (n of 0 or less: the first); null with
// "line not found" when there are fewer.
debugLineSlot_t *UsedLine(int n) {
	int seen = 0;
	for (debugLineSlot_t &line : debugLines) {
		// The count goes up only at used slots. With slots 0, 3 and 5 used and n at 1, slot 0
		// raises seen to 1 and slot 3 is returned.
		if (line.used && seen++ >= n) {
			return &line;
		}
	}
	gameLocal.Printf("line not found\n");
	return nullptr;
}

// The command's argument 1 as the line it names, after the guard and usage.
debugLineSlot_t *NamedLine(const kaCmdArgs &args, const char *usage) {
	if (!gameLocal.CheatsOk(true)) {
		return nullptr;
	}
	if (args.Argc() < 2) {
		gameLocal.Printf("%s", usage);
		return nullptr;
	}
	// Text that is not a number reads as 0 and so names the first used line.
	return UsedLine(std::atoi(args.Argv(1)));
}

// The number padded with blanks to 7 characters, never cut.
void PrintCoordinate(float v) {
	char text[64];
	snprintf(text, sizeof(text), "%3.2f", double(v));
	// "12.50" has 5 characters and gets 2 blanks; "-1234.50" has 8, and the max keeps the width
	// from going negative.
	gameLocal.Printf("%s%*s", text, std::max(0, 7 - int(strlen(text))), "");
}

void DrawArrowHead(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end) {
	kaVec3 dir = end - start;
	const float len = dir.Normalize();
	// A fifth of the line's length, at most 3 units: a line of 10 gets a head of 2, one of 40 a
	// head of 3.
	const float size = std::min(0.2f * len, 3.0f);
	kaVec3 side(-dir.y, dir.x, 0);
	// The side vector lies level and at right angles to the line. A vertical line leaves it zero,
	// so the x axis serves instead.
	if (side.Normalize() == 0.0f) {
		side = kaVec3(1, 0, 0);
	}
	const kaVec3 base = end - dir * size;
	const kaVec3 p1 = base + side * (0.4f * size), p2 = base - side * (0.4f * size);
	gameRenderWorld->DebugLine(color, end, p1, 0, false);
	gameRenderWorld->DebugLine(color, end, p2, 0, false);
	gameRenderWorld->DebugLine(color, p1, p2, 0, false);
}

}  // namespace

void D_DrawDebugLines() {
	if (!gameRenderWorld) {
		return;
	}
	for (const debugLineSlot_t &line : debugLines) {
		// Bit 512 of the game time hides a blinking line from 0 to 511 ms and shows it from 512 to
		// 1023.
		if (!line.used || (line.blink && !(gameLocal.time & 512))) {
			continue;
		}
		// Color 5 is binary 101: red 1, green 0, blue 1, which gives magenta.
		const kaVec4 color(float(line.color & 1), float((line.color >> 1) & 1), float((line.color >> 2) & 1), 1);
		gameRenderWorld->DebugLine(color, line.start, line.end, 0, false);
		if (line.arrow) {
			DrawArrowHead(color, line.start, line.end);
		}
	}
}

void Cmd_AddDebugLine_f(const kaCmdArgs &args) {
	if (!gameLocal.CheatsOk(true)) {
		return;
	}
	if (args.Argc() < 7) {
		gameLocal.Printf("usage: addline <x y z> <x y z> <color>\n");
		return;
	}
	debugLineSlot_t *line = std::find_if(
		std::begin(debugLines), std::end(debugLines), [](const debugLineSlot_t &l) { return !l.used; });
	if (line == std::end(debugLines)) {
		gameLocal.Printf("no free debug lines\n");
		return;
	}
	const auto arg = [&args](int i) { return float(std::atof(args.Argv(i))); };
	line->used = true;
	line->blink = false;
	// addline and addarrow share this handler, and the command word decides which was meant. Every
	// field is written, so nothing of a slot's former line remains.
	line->arrow = kaStr::Icmp(args.Argv(0), "addarrow") == 0;
	line->start = kaVec3(arg(1), arg(2), arg(3));
	line->end = kaVec3(arg(4), arg(5), arg(6));
	line->color = int(arg(7));
}

void Cmd_RemoveDebugLine_f(const kaCmdArgs &args) {
	if (debugLineSlot_t *line = NamedLine(args, "usage: removeline <num>\n")) {
		line->used = false;
	}
}

void Cmd_BlinkDebugLine_f(const kaCmdArgs &args) {
	if (debugLineSlot_t *line = NamedLine(args, "usage: blinkline <num>\n")) {
		line->blink = !line->blink;
	}
}

void Cmd_ListDebugLines_f(const kaCmdArgs &) {
	if (!gameLocal.CheatsOk(true)) {
		return;
	}
	gameLocal.Printf("line num: x1     y1     z1     x2     y2     z2     c  b  a\n");
	int num = 0;
	for (const debugLineSlot_t &line : debugLines) {
		if (!line.used) {
			continue;
		}
		gameLocal.Printf("line %3d: ", num++);
		for (const kaVec3 *p : {&line.start, &line.end}) {
			for (int i = 0; i < 3; i++) {
				PrintCoordinate((*p)[i]);
			}
		}
		gameLocal.Printf("%d  %d  %d\n", line.color, line.blink, line.arrow);
	}
	if (!num) {
		gameLocal.Printf("no debug lines\n");
	}
}
