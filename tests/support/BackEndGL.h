// The renderer's GL back end on a test's own context (support/EglContext.h).
// LoadGLFrom takes the renderer's GL entry points and capabilities from the
// context. StartBackEndGL does that and readies the back end to draw views
// into a square context: the capabilities the shipped programs need, the
// vertex cache, frame memory and the programs. StopBackEndGL leaves the
// renderer's globals as a test found them.
#pragma once

#include "framework/services/RenderSystem.h"
#include "kalib/CmdArgs.h"
#include "renderer/FrameData.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/gl/gl_caps.h"
#include "support/EglContext.h"

namespace tavro_test {

// The context the entry points are looked up in: the loader the renderer
// takes is a plain function.
inline EglContext *entryPointContext = nullptr;

inline gl_caps_proc_t ContextEntryPoint(const char *name) {
	return reinterpret_cast<gl_caps_proc_t>(entryPointContext->GetProcAddress(name));
}

inline void LoadGLFrom(EglContext *context) {
	entryPointContext = context;
	gl_caps_init(ContextEntryPoint);
}

// size is the context's width and height.
inline void StartBackEndGL(EglContext *context, int size) {
	LoadGLFrom(context);
	glConfig.isInitialized = true;
	glConfig.vertexBufferObjectAvailable = true;
	glConfig.rendererLevel = 2;
	glConfig.stencilBits = 8;
	glConfig.maxTextureUnits = glConfig.maxTextureImageUnits = 8;
	glConfig.vidWidth = glConfig.vidHeight = size;
	glConfig.maxTextureSize = 4096;
	vertexCache.Init();
	R_InitFrameData();
	backEnd = backEndState_t();
	R_ReloadGLSLPrograms_f(kaCmdArgs());
}

inline void StopBackEndGL() {
	R_ShutdownFrameData();
	vertexCache.Shutdown();
	glConfig = glconfig_t();
	gl_caps_init(nullptr);
	backEnd = backEndState_t();
}

}  // namespace tavro_test
