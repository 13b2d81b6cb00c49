/*
 * Keeps recent values in a ring and draws them as a joined line before the local player.
 * SetNumSamples must give the ring a size before the first AddValue, which writes at writeIndex
 * without testing for an empty ring.
 */
#include "vesk/gamesys/DebugGraph.h"

#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"
#include "vesk/gamesys/GameCore.h"

kaDebugGraph::kaDebugGraph() : writeIndex(0) {
	samples.SetGranularity(16);
}

void kaDebugGraph::SetNumSamples(int num) {
	writeIndex = 0;
	samples.Clear();
	samples.SetNum(num);
	for (int i = 0; i < num; i++) {
		samples[i] = 0.0f;
	}
}

void kaDebugGraph::AddValue(float value) {
	samples[writeIndex] = value;
	writeIndex++;
	if (writeIndex >= samples.Num()) {
		writeIndex = 0;
	}
}

void kaDebugGraph::Draw(const kaVec4 &color, float scale) const {
	kaVec3 origin;
	kaMat3 axis;
	if (!gameCore->GetLocalPlayerView(origin, axis)) {
		return;
	}
	const int num = samples.Num();
	if (num < 2) {
		return;
	}

	// n units ahead of the player, centred on the line of sight
	const kaVec3 pos = origin + axis[0] * float(num) + axis[1] * (float(num) * 0.5f);
	for (int i = 1; i < num; i++) {
		// Counting from writeIndex goes from oldest to newest: with 4 samples and writeIndex 1,
		// the segments join 1-2, 2-3 and 3-0.
		const float value1 = samples[(writeIndex + i - 1) % num] * scale;
		const float value2 = samples[(writeIndex + i) % num] * scale;
		const kaVec3 start = pos - axis[1] * float(i - 1) + axis[2] * value1;
		const kaVec3 end = pos - axis[1] * float(i) + axis[2] * value2;
		gameCore->DebugLine(color, start, end, gameCore->GetMSec(), false);
	}
}
