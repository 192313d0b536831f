/*
 * Turns each list call into the matching window message and its return value into the result. The
 * controls keep no data of their own, so rows, columns and text live in the platform's window and
 * a wrapper must be attached before use. Text is passed by pointer and only has to last for the
 * call, since SendMessage returns after the control has handled it.
 */
#include <vector>

#include "ui/ListBox.h"
#include "ui/ListCtrl.h"

int CListCtrl::InsertColumn(int column, const char* header, int format, int width, int subItem) {
    LVCOLUMNA info = {};
    info.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    info.fmt = format;
    info.cx = width;
    info.pszText = const_cast<char*>(header);
    // With -1 the mask bit is left out, so the control ignores the field instead of storing -1.
    if (subItem != -1) {
        info.mask |= LVCF_SUBITEM;
        info.iSubItem = subItem;
    }
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info)));
}

DWORD CListCtrl::GetExtendedStyle() const {
    // Calls the platform function directly because CWnd::SendMessage is not const.
    return static_cast<DWORD>(::SendMessageA(m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}

DWORD CListCtrl::SetExtendedStyle(DWORD styles) {
    // Mask 0 means that every bit is replaced.
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(styles)));
}

int CListCtrl::GetItemCount() const { return static_cast<int>(::SendMessageA(m_hWnd, LVM_GETITEMCOUNT, 0, 0)); }

int CListCtrl::InsertItem(UINT mask, int index, const char* text, UINT state, UINT stateMask, int image, LPARAM data) {
    LVITEMA item = {};
    item.mask = mask;
    item.iItem = index;
    item.state = state;
    item.stateMask = stateMask;
    item.pszText = const_cast<char*>(text);
    item.iImage = image;
    item.lParam = data;
    return static_cast<int>(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemText(int row, int column, const char* text) {
    LVITEMA item = {};
    // The row goes in wParam; the structure carries just the column and the text.
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
}

std::string CListCtrl::GetItemText(int row, int column) const {
    // The list view reports only how much it copied, so grow the buffer until
    // the text no longer fills it.
    std::vector<char> buffer(256);
    for (;;) {
        LVITEMA item = {};
        item.iSubItem = column;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        const LRESULT copied = ::SendMessageA(m_hWnd, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        // The count excludes the terminator, so 255 from a 256-byte buffer may mean cut-off text
        // and leads to another try with 512, while 254 proves that the text ended.
        if (copied < static_cast<LRESULT>(buffer.size()) - 1) return std::string(buffer.data(), static_cast<size_t>(copied));
        buffer.resize(buffer.size() * 2);
    }
}

BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS, 0, 0)); }

void CListCtrl::SetRedraw(bool redraw) {
    SendMessage(WM_SETREDRAW, redraw ? TRUE : FALSE, 0);
    // Changes made while drawing was off left nothing marked for repainting, so the whole control
    // is invalidated.
    if (redraw) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

int CListBox::AddString(const char* text) {
    return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
