#pragma once
// The end of a run, shared by the tray window (log-off) and WinMain (the end
// of the message loop).

// Stops the worker and the update check, drops the hotkeys and the change
// timer, clears the crash flag and deletes the settings record. Safe to call
// twice: the log-off path reaches it once from the tray window and once more
// when WinMain's loop ends.
void Shutdown();

// The crash flag lives in the registry alone, so it can be written after
// Shutdown has deleted the settings record.
void WriteCrashFlag(int value);
