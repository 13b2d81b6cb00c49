// Area-awareness sets without the navigation, which is not built: nothing
// loads, and obstacles get no handle.
#include "vesk/ai/AAS.h"

namespace {

class kaAASNull : public kaAAS {
public:
	bool Init(const kaStr &, unsigned int) override { return false; }
	const kaAASSettings *GetSettings() const override { return nullptr; }
	void SetAreaState(const kaBounds &, int, bool) override {}
	int AddObstacle(const kaBounds &) override { return -1; }
	void RemoveObstacle(int) override {}
	void RemoveAllObstacles() override {}
};

}  // namespace

kaAAS *kaAAS::Alloc() {
	return new kaAASNull;
}
