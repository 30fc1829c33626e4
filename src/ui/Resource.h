#pragma once
// Resource identifiers shared by the .rc file and the code.
#define IDI_BACKLUME 140

#define IDD_IMAGESELECT 131
#define IDD_CONFIG 134
#define IDD_SPLASH 135
#define IDD_ABOUT 140
#define IDD_HOTKEYS 143
