// CListCtrl: a report-style list view addressed by row and column.
#pragma once

#include <string>

#include "ui/Wnd.h"

class CListCtrl : public CWnd {
public:
    int InsertColumn(int column, const char* header, int format, int width, int subItem);
    DWORD GetExtendedStyle() const;
    DWORD SetExtendedStyle(DWORD styles);

    int GetItemCount() const;
    // Adds a row; returns its index, or -1.
    int InsertItem(UINT mask, int index, const char* text, UINT state, UINT stateMask, int image, LPARAM data);
    BOOL SetItemText(int row, int column, const char* text);
    // The whole text of a cell, however long it is.
    std::string GetItemText(int row, int column) const;
    BOOL DeleteAllItems();
    // Suspends (false) or resumes (true) repainting while many rows change.
    void SetRedraw(bool redraw);
};
