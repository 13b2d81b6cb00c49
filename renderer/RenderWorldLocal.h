// The render world's implementation, as far as the render system creates,
// destroys and resets it. Its records and operations come with the front end.
#pragma once

#include "renderer/RenderWorld.h"

class kaRenderWorldLocal : public kaRenderWorld {
public:
	kaRenderWorldLocal();
	~kaRenderWorldLocal() override;

	// Unlinks and frees every interaction of every entity definition.
	void FreeInteractions();
	// Builds the view and queues it for drawing in this frame.
	void RenderScene(const renderView_s *renderView);
	// The nearest rendered surface of the entities in the areas the segment
	// crosses; true when one was hit.
	bool Trace(modelTrace_s &trace, const kaVec3 &start, const kaVec3 &end, const float radius,
		bool skipDynamic = true, bool skipPlayer = false);
};
