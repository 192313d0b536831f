// CEdit: a single-line edit field. The dialogs only ever set its text.
#pragma once

#include "ui/Wnd.h"

class CEdit : public CWnd {};
