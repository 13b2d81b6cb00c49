/*
 * Opens a resizable SDL window with an OpenGL ES 2 context and draws a finished frame from a
 * texture into it, scaled to fit with black bars. Open builds the window, then the context, then
 * the shader program, since each needs the one before, and Present relies on all three. Present
 * borrows the context's GL state and puts back part of it for whoever draws next.
 */
#include "frontend/play/PlayWindow.h"

#include <GLES2/gl2.h>
#include <SDL.h>

#include "support/EglContext.h"

namespace tavro_play {

// The program lives in the context, so the context is made current to delete it, and the window
// goes last. The checks also cover an Open that stopped halfway, which leaves what it made to be
// freed here.
PlayWindow::~PlayWindow() {
	if (context) {
		SDL_GL_MakeCurrent(window, context);
		if (program) glDeleteProgram(program);
		SDL_GL_DeleteContext(context);
	}
	if (window) SDL_DestroyWindow(window);
}

bool PlayWindow::Open(const char *title, int width, int height, std::string &error) {
	// GL ES through EGL on X11 as on Wayland; the core draws into the
	// frontend's framebuffer object, so the window needs no depth of its own
	SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
	// SDL reads these attributes when it creates the window and context, so they have to be set
	// before both.
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
	SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
	SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
	window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
		SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
	if (!window) {
		error = std::string("no window: ") + SDL_GetError();
		return false;
	}
	context = SDL_GL_CreateContext(window);
	if (!context) {
		error = std::string("no OpenGL ES 2 context: ") + SDL_GetError();
		return false;
	}
	SDL_GL_MakeCurrent(window, context);
	// the frames are paced by the core's frame rate, not the display's
	SDL_GL_SetSwapInterval(0);
	return MakeProgram(error);
}

void PlayWindow::MakeCurrent() {
	SDL_GL_MakeCurrent(window, context);
}

void *PlayWindow::GetProcAddress(const char *name) {
	return tavro_test::EglContext::ProcAddress(name);
}

// Gives back 0 with the start of the compile log in error, or a shader the caller must delete.
static unsigned Shader(GLenum kind, const char *source, std::string &error) {
	const GLuint shader = glCreateShader(kind);
	glShaderSource(shader, 1, &source, nullptr);
	glCompileShader(shader);
	GLint ok = 0;
	glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
	if (!ok) {
		char log[512] = {};
		glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
		error = std::string("the window's shader does not compile: ") + log;
		glDeleteShader(shader);
		return 0;
	}
	return shader;
}

bool PlayWindow::MakeProgram(std::string &error) {
	static const char *const vertex =
		"attribute vec2 position;\n"
		"attribute vec2 coord;\n"
		"varying vec2 texCoord;\n"
		"void main() { texCoord = coord; gl_Position = vec4(position, 0.0, 1.0); }\n";
	static const char *const fragment =
		"precision mediump float;\n"
		"uniform sampler2D frame;\n"
		"varying vec2 texCoord;\n"
		"void main() { gl_FragColor = vec4(texture2D(frame, texCoord).rgb, 1.0); }\n";
	// The fragment shader is not tried after a failed vertex shader, so error keeps the first
	// failure.
	const unsigned vs = Shader(GL_VERTEX_SHADER, vertex, error), fs = vs ? Shader(GL_FRAGMENT_SHADER, fragment, error) : 0;
	if (!vs || !fs) {
		if (vs) glDeleteShader(vs);
		return false;
	}
	program = glCreateProgram();
	glAttachShader(program, vs);
	glAttachShader(program, fs);
	// Locations bound by name take effect at linking, so this comes before glLinkProgram; Present
	// then uses the same constants.
	glBindAttribLocation(program, GLuint(positionAttrib), "position");
	glBindAttribLocation(program, GLuint(coordAttrib), "coord");
	glLinkProgram(program);
	// An attached shader is only marked for deletion and goes when the program does.
	glDeleteShader(vs);
	glDeleteShader(fs);
	GLint ok = 0;
	glGetProgramiv(program, GL_LINK_STATUS, &ok);
	if (!ok) {
		error = "the window's program does not link";
		return false;
	}
	glUseProgram(program);
	// glUniform1i sets the program in use, hence the glUseProgram around it; 0 is the texture unit
	// Present binds the frame to.
	glUniform1i(glGetUniformLocation(program, "frame"), 0);
	glUseProgram(0);
	return true;
}

void PlayWindow::Present(unsigned texture, unsigned textureWidth, unsigned textureHeight, unsigned frameWidth,
	unsigned frameHeight) {
	MakeCurrent();
	int w = 0, h = 0;
	SDL_GL_GetDrawableSize(window, &w, &h);
	if (w <= 0 || h <= 0 || !texture || !textureWidth || !textureHeight || !frameWidth || !frameHeight) return;
	// what the core's GL state manager does not set again each frame is
	// given back as it was
	GLint arrayBuffer = 0, boundTexture = 0, activeTexture = 0, viewport[4] = {};
	GLfloat clear[4] = {};
	glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
	// The active unit is read before switching to unit 0, and the binding after it, so
	// boundTexture is unit 0's.
	glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
	glActiveTexture(GL_TEXTURE0);
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
	glGetIntegerv(GL_VIEWPORT, viewport);
	glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);

	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	// The scissor test would also clip the clear below. These switches and framebuffer 0 stay as
	// set here after Present.
	for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_CULL_FACE}) glDisable(cap);
	glViewport(0, 0, w, h);
	glClearColor(0, 0, 0, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	// the frame's shape kept: bars left and right or above and below
	const float frameAspect = float(frameWidth) / float(frameHeight), windowAspect = float(w) / float(h);
	// A 640x480 frame in a 1280x720 window has aspects 1.333 and 1.778, so sx is 0.75 and sy 1:
	// 960 pixels wide, with bars of 160.
	const float sx = frameAspect < windowAspect ? frameAspect / windowAspect : 1.0f;
	const float sy = frameAspect < windowAspect ? 1.0f : windowAspect / frameAspect;
	// The frame may fill only part of its texture: 640x480 in 1024x512 gives u 0.625 and v 0.9375.
	const float u = float(frameWidth) / float(textureWidth), v = float(frameHeight) / float(textureHeight);
	const GLfloat positions[] = {-sx, -sy, sx, -sy, -sx, sy, sx, sy};
	const GLfloat coords[] = {0, 0, u, 0, 0, v, u, v};
	glUseProgram(program);
	glBindTexture(GL_TEXTURE_2D, texture);
	// With no buffer bound the attribute pointers are read as addresses of the arrays above, not
	// as offsets into a buffer.
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glEnableVertexAttribArray(GLuint(positionAttrib));
	glEnableVertexAttribArray(GLuint(coordAttrib));
	glVertexAttribPointer(GLuint(positionAttrib), 2, GL_FLOAT, GL_FALSE, 0, positions);
	glVertexAttribPointer(GLuint(coordAttrib), 2, GL_FLOAT, GL_FALSE, 0, coords);
	glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
	glDisableVertexAttribArray(GLuint(positionAttrib));
	glDisableVertexAttribArray(GLuint(coordAttrib));
	SDL_GL_SwapWindow(window);

	glUseProgram(0);
	glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
	// Rebound while unit 0 is still active, before the caller's unit is selected again.
	glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
	glActiveTexture(GLenum(activeTexture));
	glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
	glClearColor(clear[0], clear[1], clear[2], clear[3]);
}

void PlayWindow::ToggleFullscreen() {
	fullscreen = !fullscreen;
	// Present asks for the drawable size on each call, so the new size needs no handling here.
	SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

}  // namespace tavro_play
