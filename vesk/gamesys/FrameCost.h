// kaFrameCost: what the game frame costs, split into its parts: the think
// (the tic's entities, scripts, animation and events, less what follows),
// physics (the entities' physics runs), routing (the navigation's route and
// path searches and the monsters' paths around obstacles), the render
// front end (the game's draw of a view: the renderer's front end and the
// HUD) and a server's snapshot writing (the game's part of each client's
// snapshot). Off it costs each scope one predictable branch; on, each change of
// part reads the steady clock once and charges the time since the last
// change to the part that was running, so nested scopes split the time
// between them and a scope inside one of its own part reads nothing.
// Benchmarks switch it on in their build of the core; the engine never does.
#pragma once

#include <cstdint>

enum frameCostPart_t {
	FRAME_COST_THINK,
	FRAME_COST_PHYSICS,
	FRAME_COST_ROUTING,
	FRAME_COST_RENDER,
	FRAME_COST_SNAPSHOT,
	FRAME_COST_PARTS
};

struct frameCostTotals_t {
	uint64_t nanoseconds[FRAME_COST_PARTS];
	uint64_t tics;   // game tics run (a RunFrame may run several)
	uint64_t draws;  // views drawn
};

class kaFrameCost {
public:
	// Starts or stops measuring; either way the totals go back to 0.
	void Enable(bool on);
	bool IsEnabled() const { return enabled; }
	const frameCostTotals_t &Totals() const { return totals; }

	void CountTic() {
		if (enabled) {
			totals.tics++;
		}
	}
	void CountDraw() {
		if (enabled) {
			totals.draws++;
		}
	}

	// Makes part the running one; what Leave takes to go back to the part
	// that ran before (nothing to undo when off or already in that part).
	int Enter(int part) {
		if (!enabled || part == running) {
			return UNCHANGED;
		}
		return Switch(part);
	}
	void Leave(int before) {
		if (before != UNCHANGED && enabled) {
			Switch(before);
		}
	}

private:
	static constexpr int UNCHANGED = -2;
	int Switch(int part);

	bool enabled = false;
	int running = -1;        // -1: outside every part
	int64_t since = 0;       // when the running part started, ns of the steady clock
	frameCostTotals_t totals = {};
};

// The part of a scope: entered at construction, left at destruction.
class kaFrameCostScope {
public:
	kaFrameCostScope(kaFrameCost &cost_, frameCostPart_t part) : cost(cost_), before(cost_.Enter(part)) {}
	~kaFrameCostScope() { cost.Leave(before); }
	kaFrameCostScope(const kaFrameCostScope &) = delete;
	kaFrameCostScope &operator=(const kaFrameCostScope &) = delete;

private:
	kaFrameCost &cost;
	int before;
};
