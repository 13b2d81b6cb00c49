// A real render world that keeps what the game's debug drawing puts into it
// (lines, arrows, boxes and text) instead of passing it on.
#pragma once

#include <string>
#include <vector>

#include "renderer/frontend/RenderWorldLocal.h"

class DebugDrawWorld : public kaRenderWorldLocal {
public:
	struct line_t {
		kaVec4 color;
		kaVec3 start, end;
		int size;  // arrows only
		bool depthTest = false;  // lines only
	};

	void DebugLine(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end, const int, const bool depthTest)
		override {
		lines.push_back({color, start, end, 0, depthTest});
	}
	void DebugArrow(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end, int size, const int) override {
		arrows.push_back({color, start, end, size});
	}
	void DebugBounds(const kaVec4 &, const kaBounds &, const kaVec3 &, const int) override { boxes++; }
	void DrawText(const char *text, const kaVec3 &, float, const kaVec4 &, const kaMat3 &, const int, const int,
		bool) override {
		texts.push_back(text);
	}

	void Clear() {
		lines.clear();
		arrows.clear();
		texts.clear();
		boxes = 0;
	}
	size_t Drawn() const { return lines.size() + arrows.size() + texts.size() + size_t(boxes); }
	int Arrows(const kaVec4 &color) const {
		int n = 0;
		for (const line_t &a : arrows) {
			n += a.color == color;
		}
		return n;
	}

	std::vector<line_t> lines, arrows;
	std::vector<std::string> texts;
	int boxes = 0;
};
