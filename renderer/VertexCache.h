// The vertex cache: all vertex and index data the back end draws, in GL
// buffers. The render system starts it on a context, ends its frames and
// purges it when the context goes away.
#pragma once

struct vertCache_s;

class kaVertexCache {
public:
	// Start-up on a GL context.
	void Init();
	// Releases all headers; no GL calls.
	void Shutdown();
	// Releases every static block.
	void PurgeAll();
	// Forgets the cached array and element buffer bindings.
	void InvalidateBindings();
	// The frame boundary.
	void EndFrame();
	// Releases a static block at the end of the frame; null is allowed.
	void Free(vertCache_s *block);
};

extern kaVertexCache vertexCache;
