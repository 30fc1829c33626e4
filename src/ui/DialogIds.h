#pragma once
// Control ids of the dialogs in Dialogs.rc. Plain #defines: the resource
// compiler reads this file too. The numbers are the program's own and must
// not change (tests and the help page refer to them).

// Configuration dialog (IDD_CONFIG 134).
#define IDC_CFG_SELECT_IMAGES 1014
#define IDC_CFG_HOTKEYS 7
#define IDC_CFG_UPDATES 6
#define IDC_CFG_SHUFFLE 1075
#define IDC_CFG_CHANGE_STARTUP 1005
#define IDC_CFG_CHANGE_AT_TIME 1011
#define IDC_CFG_CHANGE_WHEN 1006
#define IDC_CFG_FIT 1010
#define IDC_CFG_STRETCH 1007
#define IDC_CFG_CENTER 1008
#define IDC_CFG_TILE 1009
#define IDC_CFG_COLOR 1020
#define IDC_CFG_SWATCH 1022
#define IDC_CFG_SPLASH 1019
#define IDC_CFG_RUN_STARTUP 1018
#define IDC_CFG_SHUTDOWN 1000
#define IDC_CFG_HELP 1048
#define IDC_CFG_ABOUT 1024
#define IDC_CFG_FILL 1030
#define IDC_CFG_MONITORS 1031
#define IDC_CFG_BATTERY_SAVER 1060

// Image selection dialog (IDD_IMAGESELECT 131).
#define IDC_IMG_LIST 1103
#define IDC_IMG_PREVIEW 1024
#define IDC_IMG_THUMBNAIL 1082
#define IDC_IMG_SET_WALLPAPER 1023
#define IDC_IMG_ADD_FOLDER 6
#define IDC_IMG_ADD_FILES 3
#define IDC_IMG_REMOVE 4
#define IDC_IMG_UP 1011
#define IDC_IMG_DOWN 1012
#define IDC_IMG_COUNT 1110
#define IDC_IMG_CLEAR 5
#define IDC_IMG_SAVE_LIST 1115
#define IDC_IMG_LOAD_LIST 1116
#define IDC_IMG_SYNC_FOLDERS 1121

// Hotkey dialog (IDD_HOTKEYS 143).
#define IDC_HK_NEXT_MOD 1006
#define IDC_HK_NEXT_KEY 1007
#define IDC_HK_PREV_MOD 1008
#define IDC_HK_PREV_KEY 1009

// Splash screen (IDD_SPLASH 135).
#define IDC_SPLASH_PICTURE 1008

// About box (IDD_ABOUT 140).
#define IDC_ABOUT_LINK 1073
#define IDC_ABOUT_CREDITS 1011

// Tray menu commands the hotkey dialog relabels.
#define IDM_TRAY_NEXT 106
#define IDM_TRAY_PREV 107
