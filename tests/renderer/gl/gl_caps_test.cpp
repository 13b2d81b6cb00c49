// The capability probe against contexts played by fake queries and a fake
// loader: version texts, extension lists and missing entry points that no
// real driver on this machine would give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "renderer/gl/gl_caps.h"

namespace {

// A scripted GL context. The tests fill in what it claims, the fake queries and loader answer from
// it, and asked keeps the loader requests in order across probes until the fixture is gone.
struct FakeContext {
	std::string version;
	std::string extensions;       // space-separated, as glGetString gives them
	bool indexedExtensions = false;  // also offer glGetStringi over the same names
	std::map<GLenum, GLint> integers;
	std::set<std::string> entryPoints;  // names the loader answers
	std::vector<std::string> asked;     // names the loader was asked for
	int pendingErrors = 0;
};

// The fakes are plain functions handed over as pointers, so they find the current test's context
// here.
FakeContext *fake;

// Names other than these two give null.
const GLubyte *GL_APIENTRY FakeGetString(GLenum name) {
	if (name == GL_VERSION) return reinterpret_cast<const GLubyte *>(fake->version.c_str());
	if (name == GL_EXTENSIONS) return reinterpret_cast<const GLubyte *>(fake->extensions.c_str());
	return nullptr;
}

std::vector<std::string> Split(const std::string &list) {
	std::vector<std::string> out;
	std::istringstream in(list);
	for (std::string word; in >> word;) out.push_back(word);
	return out;
}

// A name with no scripted value leaves *data alone, as GL does for a query it rejects, so whatever
// the caller put there beforehand survives. The extension count is derived from the string, which
// keeps the two list forms in agreement.
void GL_APIENTRY FakeGetIntegerv(GLenum pname, GLint *data) {
	if (pname == GL_NUM_EXTENSIONS) {
		*data = GLint(Split(fake->extensions).size());
		return;
	}
	auto it = fake->integers.find(pname);
	if (it != fake->integers.end()) *data = it->second;
}

// Hands out one queued error per call, so a caller has to loop until GL_NO_ERROR to empty the
// queue.
GLenum GL_APIENTRY FakeGetError() {
	if (fake->pendingErrors > 0) {
		fake->pendingErrors--;
		return GL_INVALID_ENUM;
	}
	return GL_NO_ERROR;
}

// The static string keeps the returned pointer valid after the return, but only until the next
// call overwrites it. An index past the end throws from at().
const GLubyte *GL_APIENTRY FakeGetStringi(GLenum, GLuint index) {
	static std::string held;
	held = Split(fake->extensions).at(index);
	return reinterpret_cast<const GLubyte *>(held.c_str());
}

// Serves only as a non-null address for the loader to return.
void Dummy() {}

// The name is noted before it is answered, so refused names are counted too. glGetStringi follows
// its own flag and not entryPoints, which lets a test switch the list form without touching the
// other names.
gl_caps_proc_t FakeLoader(const char *name) {
	fake->asked.push_back(name);
	if (!strcmp(name, "glGetStringi")) {
		return fake->indexedExtensions ? reinterpret_cast<gl_caps_proc_t>(FakeGetStringi) : nullptr;
	}
	return fake->entryPoints.count(name) ? Dummy : nullptr;
}

// The core names that the ES 3 tests offer as a full set. Erasing a single name is how a test
// takes away one feature.
const char *const es3Core[] = {"glMapBufferRange", "glFlushMappedBufferRange", "glUnmapBuffer", "glFenceSync",
	"glClientWaitSync", "glDeleteSync", "glCopyBufferSubData", "glBindBufferRange", "glBindBufferBase",
	"glGetUniformBlockIndex", "glUniformBlockBinding", "glGetActiveUniformBlockiv", "glGetUniformIndices",
	"glGetActiveUniformsiv", "glGetProgramBinary", "glProgramBinary", "glProgramParameteri", "glTexStorage2D",
	"glGenVertexArrays", "glBindVertexArray", "glDeleteVertexArrays", "glBlitFramebuffer", "glGenQueries",
	"glBeginQuery", "glEndQuery", "glGetQueryObjectuiv"};

class GlCaps : public ::testing::Test {
protected:
	void SetUp() override {
		fake = &context;
		// Static, so the table is still there after SetUp returns.
		static const gl_caps_queries_t queries = {FakeGetString, FakeGetIntegerv, FakeGetError};
		gl_caps_set_queries(&queries);
	}
	void TearDown() override {
		// The fake queries are taken out before the pointer they read through is cleared.
		gl_caps_set_queries(nullptr);
		fake = nullptr;
	}
	// Entry points add up over several probes in one test, as nothing here clears them. Pass false
	// after erasing a name, or the insert puts it straight back.
	void Probe(const std::string &version, bool withEs3Core = true) {
		context.version = version;
		if (withEs3Core) context.entryPoints.insert(std::begin(es3Core), std::end(es3Core));
		gl_caps_init(FakeLoader);
	}
	FakeContext context;
};

TEST_F(GlCaps, ReadsTheVersionText) {
	// The cases cover a vendor tail, the ES-CM prefix, a version without a minor part, which reads
	// as minor 0, and an empty text, which reads as 0.0 on desktop.
	struct Case {
		const char *text;
		int major, minor;
		bool es;
	} cases[] = {
		{"OpenGL ES 3.2 Mesa 22.3.6", 3, 2, true},
		{"OpenGL ES-CM 1.1", 1, 1, true},
		{"OpenGL ES 2.0", 2, 0, true},
		{"4.6.0 NVIDIA 535.1", 4, 6, false},
		{"2.1", 2, 1, false},
		{"3", 3, 0, false},
		{"", 0, 0, false},
	};
	for (const Case &c : cases) {
		Probe(c.text);
		EXPECT_EQ(glCaps.major, c.major) << c.text;
		EXPECT_EQ(glCaps.minor, c.minor) << c.text;
		EXPECT_EQ(glCaps.is_gles, c.es) << c.text;
	}
}

TEST_F(GlCaps, DesktopProfileMaskIsReadFrom32On) {
	// The context profile mask, with the core bit set. It stays set for all three probes, so the
	// zeros for 3.1 and for ES 3.2 come from the version and the API, not from the answer.
	context.integers[0x9126] = 1;
	context.pendingErrors = 3;
	Probe("4.6.0 NVIDIA");
	EXPECT_EQ(glCaps.core_profile, 1);
	EXPECT_EQ(context.pendingErrors, 0) << "the probe drains the error queue";
	Probe("3.1 Mesa");
	EXPECT_EQ(glCaps.core_profile, 0);
	Probe("OpenGL ES 3.2");
	EXPECT_EQ(glCaps.core_profile, 0);
}

// The version comes from the queries and not the loader, so is_gles is still found. The alignment
// of 64 on offer is not taken up: the fallbacks of 256 and 16384 stand.
TEST_F(GlCaps, NullLoaderLeavesEveryFeatureOff) {
	context.version = "OpenGL ES 3.2";
	context.integers[0x8A34] = 64;
	gl_caps_init(nullptr);
	EXPECT_EQ(glCaps.is_gles, 1);
	// Walks the flags as consecutive bytes, from the one after core_profile up to and including
	// has_texture_barrier. A flag added between those two is covered by itself; one added outside
	// them is not, and a field of another type between them would break the walk.
	const unsigned char *flag = &glCaps.core_profile + 1;
	for (; flag <= &glCaps.has_texture_barrier; flag++) EXPECT_EQ(*flag, 0) << "flag " << flag - &glCaps.is_gles;
	EXPECT_EQ(glCaps.glMapBufferRange, nullptr);
	EXPECT_EQ(glCaps.ubo_alignment, 256);
	EXPECT_EQ(glCaps.max_ubo_size, 16384);
}

TEST_F(GlCaps, Es3FeaturesNeedTheirEntryPointsAndVersion) {
	context.integers[0x8A34] = 64;     // uniform buffer offset alignment
	context.integers[0x8A30] = 65536;  // largest uniform block
	Probe("OpenGL ES 3.0");
	EXPECT_TRUE(glCaps.has_map_buffer_range && glCaps.has_sync && glCaps.has_copy_buffer && glCaps.has_ubo &&
		glCaps.has_program_binary && glCaps.has_texture_storage && glCaps.has_vao && glCaps.has_blit &&
		glCaps.has_occlusion_query);
	// The ES 3 name list has no entry points for these, so they must stay off.
	EXPECT_FALSE(glCaps.has_base_vertex || glCaps.has_buffer_storage || glCaps.has_multi_draw_indirect ||
		glCaps.has_texture_barrier);
	EXPECT_EQ(glCaps.ubo_alignment, 64);
	EXPECT_EQ(glCaps.max_ubo_size, 65536);

	// the same context without one fence entry point has no fences
	context.entryPoints.erase("glClientWaitSync");
	// False keeps the erased name out. One missing function of the three turns off fences as a
	// whole and leaves the other features alone.
	Probe("OpenGL ES 3.0", false);
	EXPECT_FALSE(glCaps.has_sync);
	EXPECT_TRUE(glCaps.has_map_buffer_range);
}

// Finding a pointer and turning on its feature are separate steps. On ES 2.0 the suffixed buffer
// functions are stored but the feature stays off, while vertex arrays need no more than the
// extension and its functions.
TEST_F(GlCaps, ExtensionAloneDoesNotLiftAnEs2Context) {
	context.extensions = "GL_EXT_map_buffer_range GL_OES_vertex_array_object";
	context.entryPoints = {"glMapBufferRangeEXT", "glFlushMappedBufferRangeEXT", "glUnmapBufferOES",
		"glGenVertexArraysOES", "glBindVertexArrayOES", "glDeleteVertexArraysOES"};
	Probe("OpenGL ES 2.0", false);
	EXPECT_NE(glCaps.glMapBufferRange, nullptr) << "the EXT name is tried after the core name";
	EXPECT_NE(glCaps.glUnmapBuffer, nullptr);
	EXPECT_EQ(glCaps.has_map_buffer_range, 0);
	EXPECT_EQ(glCaps.has_vao, 1) << "vertex arrays do come with the extension";
}

// glGenQueries is answered at once, so its EXT name is not requested. glBeginQuery gets null for
// the core and ARB names and is found at the third try, under EXT.
TEST_F(GlCaps, FallbackNamesAreTriedOnlyAfterANullAnswer) {
	context.entryPoints = {"glGenQueries", "glGenQueriesEXT", "glBeginQueryEXT", "glMemoryBarrier",
		"glMemoryBarrierEXT"};
	Probe("OpenGL ES 2.0", false);
	auto askedFor = [&](const char *name) {
		return std::count(context.asked.begin(), context.asked.end(), name);
	};
	EXPECT_EQ(askedFor("glGenQueries"), 1);
	EXPECT_EQ(askedFor("glGenQueriesEXT"), 0);
	EXPECT_EQ(askedFor("glBeginQueryARB"), 1);
	EXPECT_EQ(askedFor("glBeginQueryEXT"), 1);
	// the memory barrier asks for the EXT name first
	EXPECT_EQ(askedFor("glMemoryBarrierEXT"), 1);
	EXPECT_EQ(askedFor("glMemoryBarrier"), 0);
	EXPECT_EQ(askedFor("glTextureBarrier"), 0) << "no texture barrier on an ES context";
}

TEST_F(GlCaps, ExtensionListMatchesWholeNamesOnly) {
	context.extensions = "GL_EXT_foo_bar GL_OES_x GL_KHR_debug_long";
	// The same names are offered first as one string and then through glGetStringi, and both ways
	// of searching must agree.
	for (bool indexed : {false, true}) {
		context.indexedExtensions = indexed;
		Probe("OpenGL ES 3.0");
		EXPECT_EQ(gl_caps_has_extension("GL_OES_x"), 1) << indexed;
		EXPECT_EQ(gl_caps_has_extension("GL_EXT_foo_bar"), 1) << indexed;
		EXPECT_EQ(gl_caps_has_extension("GL_KHR_debug_long"), 1) << indexed;
		EXPECT_EQ(gl_caps_has_extension("GL_EXT_foo"), 0) << "a prefix of a longer name";
		EXPECT_EQ(gl_caps_has_extension("foo_bar"), 0) << "the end of a longer name";
		EXPECT_EQ(gl_caps_has_extension("GL_KHR_debug"), 0);
		// A plain substring search finds an empty name in any text, so it has to be turned down
		// explicitly, as does null.
		EXPECT_EQ(gl_caps_has_extension(""), 0);
		EXPECT_EQ(gl_caps_has_extension(nullptr), 0);
	}
	// a rejected occurrence does not hide a later whole one
	context.indexedExtensions = false;
	// The first hit for GL_A is at offset 0, where the underscore after it rules it out. The
	// search must carry on to the whole name at offset 8.
	context.extensions = "GL_A_bc GL_A";
	Probe("OpenGL ES 2.0");
	EXPECT_EQ(gl_caps_has_extension("GL_A"), 1);
}

TEST_F(GlCaps, Es31PathRequirementsInOrder) {
	// The version is judged first, and the text names the minimum for the API in use: 3.1 on ES,
	// 4.3 on desktop. Null means that nothing is missing.
	Probe("OpenGL ES 3.0");
	EXPECT_STREQ(gl_caps_es31_missing(), "an OpenGL ES 3.1 context");
	Probe("4.2.0");
	EXPECT_STREQ(gl_caps_es31_missing(), "an OpenGL 4.3 context");
	Probe("OpenGL ES 3.1");
	EXPECT_EQ(gl_caps_es31_missing(), nullptr);

	const struct {
		const char *removed;
		const char *missing;
	} cases[] = {
		{"glFenceSync", "fences"},
		{"glFlushMappedBufferRange", "mapped buffer ranges"},
		{"glGetUniformIndices", "uniform buffers"},
		{"glCopyBufferSubData", "buffer copies"},
	};
	for (const auto &c : cases) {
		// Refilled for each case so that only one name is absent at a time. The version stays at
		// ES 3.1 from the last probe, because gl_caps_init is called directly.
		context.entryPoints.clear();
		context.entryPoints.insert(std::begin(es3Core), std::end(es3Core));
		context.entryPoints.erase(c.removed);
		gl_caps_init(FakeLoader);
		EXPECT_STREQ(gl_caps_es31_missing(), c.missing) << "without " << c.removed;
	}
}

TEST_F(GlCaps, DesktopFeatureRules) {
	// Assigned rather than inserted, and probed with false, so these four names are all the loader
	// has. What changes between the two probes is the version and the profile mask.
	context.entryPoints = {"glMultiDrawElementsIndirect", "glTextureBarrierNV", "glProgramEnvParameters4fvEXT",
		"glDrawElementsBaseVertex"};
	context.extensions = "GL_ARB_multi_draw_indirect GL_ARB_shader_draw_parameters GL_NV_texture_barrier "
		"GL_EXT_gpu_program_parameters";
	Probe("3.1 Mesa", false);
	EXPECT_EQ(glCaps.has_multi_draw_indirect, 1);
	EXPECT_EQ(glCaps.has_texture_barrier, 1);
	EXPECT_NE(glCaps.glTextureBarrier, nullptr);
	EXPECT_EQ(glCaps.has_gpu_program_parameters, 1) << "3.1 has no profile mask: compatibility";
	EXPECT_EQ(glCaps.has_base_vertex, 0) << "neither 3.2 nor a base-vertex extension";

	context.integers[0x9126] = 1;  // a core profile drops the assembly-program parameters
	Probe("4.3.0", false);
	EXPECT_EQ(glCaps.has_gpu_program_parameters, 0);
	// The function was on offer in the 3.1 probe as well; here the version is enough to turn the
	// feature on.
	EXPECT_EQ(glCaps.has_base_vertex, 1);
	// 4.3 has no texture barrier of its own and this list offers only NV's
	EXPECT_EQ(glCaps.has_texture_barrier, 1);
}

}  // namespace
