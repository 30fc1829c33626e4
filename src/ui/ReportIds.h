#pragma once
// Control ids of the abnormal-shutdown dialog (155) and the comments dialog
// (162); the templates are in ReportDialogs.rc.
#define IDC_SEE_REPORT 3
#define IDC_DONT_ASK_AGAIN 1025
#define IDC_REPORT_COMMENTS 1109
