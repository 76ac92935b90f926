// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Resource IDs of the Windows program. The control IDs of dialog 102 are dialog/DialogWindow.h's
// (ControlId); the resource script, which cannot read that enum, has them as numbers.
#define IDS_ABOUTBOX 101
#define IDD_MYUSBHIDTESTAPP_DIALOG 102
#define IDR_MAINFRAME 143
// The system menu's About item; below 0xF000 with its low four bits clear, as a command of a
// system menu must be.
#define IDM_ABOUTBOX 0x0010
