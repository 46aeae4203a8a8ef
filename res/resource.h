// Resource IDs: the dialog templates and their controls, icons and strings, with their fixed
// numbers. Shared by the resource script and the C++ code.
#ifndef RES_RESOURCE_H
#define RES_RESOURCE_H

// Dialog templates.
#define IDD_ABOUT 100
#define IDD_CONVERSION 129
#define IDD_PREFIXES 131
#define IDD_CATEGORY_MANAGER 132
#define IDD_CATEGORY_NAME 133
#define IDD_UNIT_MANAGER 134
#define IDD_UNIT 135
// The unit dialog for a unit table with the offset and reciprocal fields.
#define IDD_UNIT_SCALE 137

// Icons: the program's own, and the equals sign of the Conversion page.
#define IDI_PROGRAM 136
#define IDI_EQUALS 140

// Strings.
#define IDS_TITLE 103

// Help numbers of the pages (context = HID_BASE_RESOURCE + number).
#define HELP_ABOUT 1
#define HELP_CONVERSION 2
#define HELP_PREFIXES 3
#define HELP_CATEGORY_MANAGER 4
#define HELP_UNIT_MANAGER 5

// Controls. The lists of categories carry the same ID on every page.
#define IDC_SOURCEQTY 1000
#define IDC_SOURCE 1001
#define IDC_RESULT 1002
#define IDC_TARGET 1003
#define IDC_CALCULATE 1004
#define IDC_CATEGORY 1005
#define IDC_PREFIXES_TEXT 1006
#define IDC_ADD 1008
#define IDC_DELETE 1009
#define IDC_RENAME_CATEGORY 1010
#define IDC_CATEGORY_NAME 1011
#define IDC_UNITS 1013
#define IDC_EDIT_UNIT 1015
#define IDC_UNIT_NAME 1017
#define IDC_AMOUNT 1019
#define IDC_ABOUT_TITLE 1025
#define IDC_EQUALS 1028
#define IDC_SWITCH 1029
#define IDC_HIDE 1030
#define IDC_OFFSET 1031
#define IDC_RECIPROCAL 1032
#define IDC_UNIT_INFO 1033

// The every-unit window: the Conversion page's quantity in each unit of its category; and the
// commands of the result field's menu besides the precisions, which Ctrl+L also sends.
#define IDD_EVERY_UNIT 138
#define IDC_EVERY_UNIT_HEADING 1040
#define IDC_EVERY_UNIT_LIST 1041
#define IDC_EVERY_UNIT_COPY 1042
#define IDM_EVERY_UNIT 1043
#define IDM_DECIMAL_POINT 1044
#define IDM_DECIMAL_COMMA 1045

// The sheet's Apply button.
#define IDC_APPLY_NOW 12321

#endif
