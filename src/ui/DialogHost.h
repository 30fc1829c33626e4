#pragma once
// What the dialogs ask of the window that hosts them. The tray window lives
// above the dialogs (it opens them), so they never call it by name: it
// installs its implementation when it is created, and until then (or in a
// test that opens a dialog on its own) the requests are no-ops.
class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // The hotkey settings changed: register the new combinations and relabel
  // the menu items that show them.
  virtual void HotkeysChanged() = 0;
  // The schedule settings changed: re-arm the change timer from them.
  virtual void ScheduleChanged() = 0;
};

// The host stays owned by its installer; pass null to remove it.
void InstallDialogHost(DialogHost* host);
DialogHost& TheDialogHost();
