// The render-model manager, as far as the render system calls it: start-up,
// level loads, memory reports and the release of model vertex caches. Built
// with the render models, which set the global pointer.
#pragma once

struct MemInfo_t;

class kaRenderModelManager {
public:
	virtual ~kaRenderModelManager() {}

	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	virtual void BeginLevelLoad() = 0;
	// Purges the models the level did not reference.
	virtual void EndLevelLoad() = 0;
	virtual void PrintMemInfo(MemInfo_t *mi) = 0;
	// Frees the vertex caches of every model (the GL context is going away).
	virtual void FreeModelVertexCaches() = 0;
};

// Null while no model manager is in the build.
extern kaRenderModelManager *renderModelManager;
