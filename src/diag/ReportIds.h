#pragma once
// The abnormal-shutdown dialog and its comments dialog: their templates are in
// ReportDialogs.rc, which every executable that shows them compiles in.
#define IDD_ABNORMAL 155
#define IDD_COMMENTS 162
#define IDC_SEE_REPORT 3
#define IDC_DONT_ASK_AGAIN 1025
#define IDC_REPORT_COMMENTS 1109
