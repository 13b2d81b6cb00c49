// The user-interface manager until it is built: no GUI file is loaded, so
// every GUI surface stays without a GUI.
#include "ui/UserInterface.h"

namespace {

class kaUserInterfaceManagerNull : public kaUserInterfaceManager {
public:
	kaUserInterface *FindGui(const char *, bool, bool, bool) override { return nullptr; }
	void Touch(const char *) override {}
	void Reload(bool) override {}
	void ListGuis() const override {}
};

kaUserInterfaceManagerNull uiManagerNull;

}  // namespace

kaUserInterfaceManager *uiManager = &uiManagerNull;
