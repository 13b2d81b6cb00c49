// The general-matrix self-test: silent with sound algorithms, and exactly one
// check's warning, once per repetition, when that check's result is broken.
#include "kalib/math/MatX_Test.h"

#include <string>

#include <gtest/gtest.h>

#include "MatXFixture.h"
#include "support/TestServices.h"

namespace {

class MatXSelfTest : public ServicesTest {
protected:
	void SetUp() override { StartMath(); }
	void TearDown() override {
		// The hook is a global pointer, so leaving it set would carry the damage into later tests.
		kaMatX_testTamper = nullptr;
		kaSIMD::Shutdown();
	}
};

// Names the check to break. It has to be set before the self-test runs with BreakOne installed,
// since BreakOne compares against it without testing for null.
const char *broken = nullptr;

void BreakOne(const char *warning, kaMatX &result) {
	// Building a std::string compares the text and not the addresses of the two literals.
	if (std::string(warning) == broken) {
		result[0][0] += 1.0f;
	}
}

TEST_F(MatXSelfTest, SoundAlgorithmsPrintNothing) {
	kaMatX::Test();
	// Reporting each warning separately puts the name of the failing check into the test output.
	for (const std::string &w : services.common.warnings) {
		ADD_FAILURE() << w;
	}
	EXPECT_EQ(services.common.printed, "");
	// the same data every run
	kaMatX::Test();
	EXPECT_TRUE(services.common.warnings.empty());
}

TEST_F(MatXSelfTest, ABrokenOperationPrintsExactlyItsWarning) {
	struct Case {
		const char *warning;
		// Warnings expected from one run. A check that is repeated, for example for each of six
		// rows, warns once per repetition.
		size_t times;
	};
	const Case cases[] = {
		{ "kaMatX::LowerTriangularInverse failed", 1 },
		{ "kaMatX::Inverse_UpdateRowColumn failed", 6 },
		{ "kaMatX::LU_UpdateRankOne failed", 1 },
		{ "kaMatX::LU_UpdateDecrement failed", 6 },
		{ "kaMatX::QR_UpdateIncrement failed", 1 },
		{ "kaMatX::SVD_Inverse failed", 1 },
		{ "kaMatX::Cholesky_UpdateRowColumn failed", 6 },
		{ "kaMatX::LDLT_Factor failed", 2 },
		{ "kaMatX::LDLT_UpdateDecrement failed", 6 },
		{ "kaMatX::Eigen_Solve failed", 1 },
	};
	kaMatX_testTamper = BreakOne;
	for (const Case &c : cases) {
		broken = c.warning;
		// Warnings pile up in the service, so they are cleared to count one run only.
		services.common.warnings.clear();
		kaMatX::Test();
		EXPECT_EQ(services.common.warnings.size(), c.times) << c.warning;
		for (const std::string &w : services.common.warnings) {
			// Together with the count, this shows that damaging one result does not disturb any
			// other check.
			EXPECT_EQ(w, c.warning);
		}
	}
}

}  // namespace
