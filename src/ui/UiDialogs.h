#pragma once
// The modal dialogs the configuration dialog opens, and what tests observe.
#include <windows.h>

#include <string>

void RunHotkeyDialog(HWND owner);         // dialog 143
void RunImageSelectDialog(HWND owner);    // dialog 131

// The splash screen's last applied alpha (-1 before any), for tests.
int SplashLastAlpha();
// The About box's fade level last applied (-1 before any), for tests.
int AboutLastOpacity();
HWND ConfigDialogWindow();  // the open configuration dialog, or null
HWND ImageSelectWindow();     // the open image selection dialog, or null
SIZE ImageSelectPreviewSize();  // the size the preview is drawn at
std::string ImageSelectPreviewPath();   // the file the preview shows, empty when none
int ImageSelectPreviewsShown();         // previews shown since the dialog opened
bool ImageSelectPreviewThreadRunning();  // the preview decoder's thread exists
