// A GoogleTest fixture whose tests share one OpenGL ES context of the given
// size and version (support/EglContext.h): made before the suite's first
// test, deleted after its last, current when each test starts. A derived
// SetUp calls this one first and returns on a fatal failure:
//
//   class BackEnd : public tavro_test::EglSuite<64, 32, 3> {
//       void SetUp() override {
//           EglSuite::SetUp();
//           if (HasFatalFailure()) return;
//           tavro_test::hostGL.loader = Lookup<GLExtension_t>;
//           ...
#pragma once

#include <gtest/gtest.h>

#include "support/EglContext.h"

namespace tavro_test {

template <int Width, int Height, int GlesMajor>
class EglSuite : public ::testing::Test {
protected:
	static void SetUpTestSuite() { context = new EglContext(Width, Height, GlesMajor); }
	static void TearDownTestSuite() {
		delete context;
		context = nullptr;
	}
	void SetUp() override {
		ASSERT_TRUE(context->Ok()) << context->Error();
		context->MakeCurrent();
	}
	// The context's entry point of that name, as the type a loader answers.
	template <class Proc>
	static Proc Lookup(const char *name) {
		return reinterpret_cast<Proc>(context->GetProcAddress(name));
	}

	static inline EglContext *context = nullptr;
};

}  // namespace tavro_test
