/*
 * A do-nothing host answers the dialogs' requests until a real one is installed, and again after
 * removal.
 */
#include "ui/DialogHost.h"

namespace {

class NoHost final : public DialogHost {
 public:
  void HotkeysChanged() override {}
  void ScheduleChanged() override {}
};

NoHost g_noHost;
DialogHost* g_host = &g_noHost;

}  // namespace

void InstallDialogHost(DialogHost* host) { g_host = host ? host : &g_noHost; }

DialogHost& TheDialogHost() { return *g_host; }
