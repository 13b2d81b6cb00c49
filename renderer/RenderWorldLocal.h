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
};
