#pragma once
// Entry points of the dialogs, called by start-up and TrayWindow.
#include <windows.h>

void PrepareFileDialogs();           // start-up step 16
void RunSplashScreen(HWND owner);    // dialog 135
void RunConfigDialog(HWND owner);    // dialog 134; sets and clears configOpen
void RunAboutBox(HWND owner);        // dialog 140; sets and clears aboutOpen
// Ends the image selection dialog's preview thread (waits for the decode in
// progress) and refuses further previews until the dialog opens again.
void StopImagePreviews();
// Opens help at a context (0 = contents): WinHelp when BK_HELP.HLP and WinHelp
// exist, otherwise the HTML help page beside the program.
void ShowHelp(HWND owner, unsigned context);
