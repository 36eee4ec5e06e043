#pragma once

// The whole skin library for code that builds windows and pages on it.

#include "skin/DuiString.h"
#include "skin/OptionGroups.h"
#include "skin/UIColorPalette.h"
#include "skin/UICommonControls.h"
#include "skin/UIContainer.h"
#include "skin/UIControl.h"
#include "skin/UIDefs.h"
#include "skin/UIDlgBuilder.h"
#include "skin/UIList.h"
#include "skin/UIManager.h"
#include "skin/UIMenu.h"
#include "skin/UITreeView.h"
#include "skin/WindowImplBase.h"
