// CListBox: a list box of text lines.
#pragma once

#include "ui/Wnd.h"

class CListBox : public CWnd {
public:
    // Appends a line (the box is unsorted); returns its index.
    int AddString(const char* text);
};
