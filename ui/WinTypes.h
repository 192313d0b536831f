// The Win32 types and constants the shared code uses. The Windows build takes
// them from the platform headers; the native test build defines the same names
// with the same values so that one source compiles for both.
#pragma once

#include <cstdint>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#else

typedef void* HWND;
typedef void* HICON;
typedef void* HCURSOR;
typedef void* HMENU;
typedef void* HDC;
typedef void* HMODULE;
typedef void* HINSTANCE;
typedef int BOOL;
typedef unsigned int UINT;
typedef std::uintptr_t UINT_PTR;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
typedef std::uint32_t DWORD;

#define TRUE 1
#define FALSE 0
#define WINAPI

struct RECT {
    std::int32_t left, top, right, bottom;
};

#define LOWORD(v) (static_cast<unsigned>(static_cast<std::uintptr_t>(v) & 0xFFFFu))
#define HIWORD(v) (static_cast<unsigned>((static_cast<std::uintptr_t>(v) >> 16) & 0xFFFFu))
#define MAKEWPARAM(lo, hi) (static_cast<WPARAM>((static_cast<unsigned>(lo) & 0xFFFFu) | ((static_cast<unsigned>(hi) & 0xFFFFu) << 16)))

enum : UINT {
    WM_PAINT = 0x000F,
    WM_ICONERASEBKGND = 0x0027,
    WM_QUERYDRAGICON = 0x0037,
    WM_SETICON = 0x0080,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
};

enum : int { IDOK = 1, IDCANCEL = 2 };
enum : UINT { BN_CLICKED = 0 };
enum : WPARAM { ICON_SMALL = 0, ICON_BIG = 1 };
enum : UINT { MF_STRING = 0x0000, MF_SEPARATOR = 0x0800 };
enum : UINT { MB_OK = 0x0000, MB_ICONEXCLAMATION = 0x0030 };
enum : int { SM_CXICON = 11, SM_CYICON = 12 };
enum : int { LVCFMT_LEFT = 0, LVCFMT_CENTER = 2 };
enum : DWORD { LVS_EX_GRIDLINES = 0x0001, LVS_EX_FULLROWSELECT = 0x0020 };
enum : UINT { LVIF_TEXT = 0x0001 };
enum : DWORD { ICC_WIN95_CLASSES = 0x00FF };

#endif
