#pragma once
// The end of a run, shared by the tray window (log-off) and WinMain (the end
// of the message loop).

// Marks the program as ending (programEnding), stops the worker and the
// update check, drops the hotkeys and the change timer, clears the crash flag
// and releases the instance mutex. It frees nothing that code up the stack
// may still use: on log-off the tray window runs it from inside whatever wait
// the user-interface thread was in, and that code unwinds afterwards. The
// settings record, the lists and the log are freed when WinMain ends. Safe to
// call twice: the log-off path reaches it once from the tray window and once
// more when WinMain's loop ends.
void Shutdown();

// The crash flag lives in the registry alone, so it can be written after
// Shutdown has deleted the settings record.
void WriteCrashFlag(int value);
