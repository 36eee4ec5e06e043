#pragma once

// Reading and setting the selected option of a named option group.

#include "skin/DuiString.h"

namespace zorv {

class CPaintManagerUI;

// Index, in the group's order, of the first selected option; -1 when none is selected, the
// group is empty or there is no such group.
int GetOptionGroupSelIndex(CPaintManagerUI& pm, const CDuiString& group);

// When the group has an option at `index`: its selected text colour is set again to its own
// value, and it is deselected and selected again, both with notification, so that the page
// gets "selectchanged" even when the option was selected already. Otherwise nothing. Always
// true.
bool SelectOptionGroupItem(CPaintManagerUI& pm, const CDuiString& group, int index);

}  // namespace zorv
