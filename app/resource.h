// Identifiers of the resources and controls, shared by the code and res/Reelport.rc.
#pragma once

#define IDD_ABOUTBOX 100
#define IDD_MAIN_DIALOG 102
#define IDS_ABOUTBOX 110
#define IDR_MAINFRAME 128

#define IDM_ABOUTBOX 0x0010

#define IDC_INFO_LIST 1000
#define IDC_FILE_LIST 1001
#define IDC_BROWSE_OUTPUT 1002
#define IDC_BROWSE_SOURCE 1003
#define IDC_CONVERT 1004
#define IDC_SOURCE_DIR 1005
#define IDC_OUTPUT_DIR 1006
