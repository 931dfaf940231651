#include "devices/connectivity/tandrel_calls.h"

#include "platform/process_wide.h"

namespace Halvane {

HALVANE_PROCESS_WIDE TandrelModule LynkDev("LynkDev", "LynkAPI.dll");
HALVANE_PROCESS_WIDE TandrelModule LynkFile("LynkFile", "LynkAPI.dll");
HALVANE_PROCESS_WIDE TandrelModule LynkInfo("LynkInfo", "TWLB_NEMAPI.dll");

}  // namespace Halvane
