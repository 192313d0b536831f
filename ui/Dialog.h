// CDialog: runs a dialog template modally and hands every message to the
// object's own routing table (OnMessage). What a table does not handle goes
// to the platform's default dialog handling.
#pragma once

#include "ui/Wnd.h"

class CDataExchange {
public:
    explicit CDataExchange(CWnd* dialog) : m_dialog(dialog) {}
    CWnd* Dialog() const { return m_dialog; }

private:
    CWnd* m_dialog;
};

// Binds a control of the dialog, by identifier, to a wrapper member.
void DDX_Control(CDataExchange* exchange, int controlId, CWnd& control);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_templateId(templateId), m_parent(parent) {}
    ~CDialog() override = default;

    UINT TemplateId() const { return m_templateId; }
    // Creates the window from the template, runs it until EndDialog, returns its result.
    virtual intptr_t DoModal();
    void EndDialog(int result);

    // Called once the window and its controls exist; binds the controls.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange*) {}

    // The message map. Returns true when the message was handled, with its
    // result in `result`; false leaves it to the default handling.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Called by the layer when the window goes away: lets go of bound controls.
    void ReleaseWindow();

protected:
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

private:
    UINT m_templateId;
    CWnd* m_parent;
    static constexpr int kMaxBoundControls = 16;
    CWnd* m_boundControls[kMaxBoundControls] = {};
    int m_boundCount = 0;
    friend void DDX_Control(CDataExchange*, int, CWnd&);
};
