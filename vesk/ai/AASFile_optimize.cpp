// The compiler's last pass over a file before it is written.
#include "vesk/ai/AASFile.h"

void kaAASFileLocal::Optimize() {
}
