// The play mode's window: an SDL window with an OpenGL ES 2 context through
// EGL (X11 or Wayland), the context the core draws in, and the frame the
// core drew shown in it, scaled to fit and kept in its shape.
#pragma once

#include <string>

#include "frontend/Frontend.h"

struct SDL_Window;

namespace tavro_play {

class PlayWindow : public tavro_test::FrontendContext {
public:
	~PlayWindow() override;
	// False with the reason in `error`.
	bool Open(const char *title, int width, int height, std::string &error);
	void MakeCurrent() override;
	void *GetProcAddress(const char *name) override;
	// Draws the frame the core left in the texture (its lower-left
	// frameWidth x frameHeight of a textureWidth x textureHeight texture,
	// bottom row first) over the window, with bars where the shapes differ,
	// and shows it.
	void Present(unsigned texture, unsigned textureWidth, unsigned textureHeight, unsigned frameWidth,
		unsigned frameHeight);
	void ToggleFullscreen();
	SDL_Window *Window() const { return window; }

private:
	bool MakeProgram(std::string &error);

	SDL_Window *window = nullptr;
	void *context = nullptr;
	unsigned program = 0;
	int positionAttrib = 0, coordAttrib = 1;
	bool fullscreen = false;
};

}  // namespace tavro_play
