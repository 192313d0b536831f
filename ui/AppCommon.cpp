/*
 * Keeps one global pointer to the application object, set by its constructor, through which the
 * main window is found.
 */
#include "ui/App.h"

namespace {
CWinAppEx* g_application = nullptr;
}

CWinAppEx::CWinAppEx(BOOL) { g_application = this; }

CWinAppEx::~CWinAppEx() {
    if (g_application == this) g_application = nullptr;
}

CWinAppEx* CWinAppEx::Instance() { return g_application; }

CWnd* AfxGetMainWnd() { return g_application != nullptr ? g_application->m_pMainWnd : nullptr; }
