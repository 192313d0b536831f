// The in-memory implementation of the dialog layer, for native tests. Windows
// are plain records; message boxes, folder choices, waits and debug output are
// recorded; folder choices and modal dialogs are scripted by the test.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/Dialog.h"
#include "ui/Services.h"

namespace fake {

struct MenuItem {
    UINT flags;
    UINT_PTR commandId;
    std::string text;
};

struct Column {
    std::string header;
    int format;
    int width;
    int subItem;
};

struct SentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct Window {
    int id = 0;
    std::string text;
    bool visible = false;
    // list box
    std::vector<std::string> lines;
    // list view
    std::vector<Column> columns;
    DWORD extendedStyle = 0;
    std::vector<std::vector<std::string>> rows;
    int redrawOffCount = 0;  // how often repainting was suspended
    bool redraw = true;
    // dialog
    bool hasSystemMenu = true;
    std::vector<MenuItem> systemMenu;
    bool iconic = false;
    RECT client = {0, 0, 0, 0};
    std::vector<SentMessage> sent;
    std::vector<std::pair<UINT_PTR, UINT>> timerArmings;
    std::map<int, std::unique_ptr<Window>> children;

    Window& Child(int controlId);
};

struct MessageBoxShown {
    std::string text;
    std::string caption;
    UINT type;
    bool ownerVisible;
};

struct FolderAnswer {
    FolderChoice choice;
    std::string path;
};

struct IconDrawn {
    int x;
    int y;
    HICON icon;
};

// The scripted outside world of the in-memory layer.
struct Environment {
    std::vector<MessageBoxShown> messageBoxes;
    std::deque<FolderAnswer> folderAnswers;  // a browse with none left is cancelled
    std::vector<std::string> folderTitles;
    std::vector<std::string> debugOutput;
    std::vector<DWORD> waits;
    std::vector<UINT> modalTemplates;  // every DoModal, by template
    // Runs while a modal dialog is open, after its initialisation; when unset
    // the dialog ends at once with IDCANCEL.
    std::function<void(CDialog&)> modalLoop;
    std::map<UINT, std::string> strings;  // string resources
    std::map<int, int> systemMetrics;
    std::vector<IconDrawn> iconsDrawn;
    int paintsBegun = 0;
    int paintsEnded = 0;
    bool commonControlsInitialised = false;
};

Environment& Env();
// Forgets every window and restores the default environment.
void Reset();

Window& WindowOf(const CWnd& window);
// Creates the dialog's window and runs its initialisation, as DoModal does.
void Open(CDialog& dialog);
// Delivers a message through the dialog's routing table; returns whether it was handled.
bool Send(CDialog& dialog, UINT message, WPARAM wParam, LPARAM lParam);
bool Click(CDialog& dialog, int controlId);
// Whether EndDialog was called, and with what.
bool Ended(const CDialog& dialog, int* result = nullptr);

}  // namespace fake
