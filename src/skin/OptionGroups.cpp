/*
 * Both functions look a group up by name in the paint manager and count positions in the same
 * list, so an index read with one can be handed to the other.
 */
#include "skin/OptionGroups.h"

#include "skin/UICommonControls.h"
#include "skin/UIManager.h"

namespace zorv {

int GetOptionGroupSelIndex(CPaintManagerUI& pm, const CDuiString& group) {
  const std::vector<CControlUI*>* options = pm.GetOptionGroup(group);
  if (options == nullptr) return -1;
  for (size_t i = 0; i < options->size(); ++i) {
    // A member that is not a COptionUI is passed over but keeps its place: with such a member
    // first, a selected option after it gives 1.
    auto* option = dynamic_cast<COptionUI*>((*options)[i]);
    if (option != nullptr && option->IsSelected()) return static_cast<int>(i);
  }
  return -1;
}

bool SelectOptionGroupItem(CPaintManagerUI& pm, const CDuiString& group, int index) {
  const std::vector<CControlUI*>* options = pm.GetOptionGroup(group);
  if (options == nullptr || index < 0 || index >= static_cast<int>(options->size())) return true;
  auto* option = dynamic_cast<COptionUI*>((*options)[static_cast<size_t>(index)]);
  if (option == nullptr) return true;
  option->SetSelectedTextColor(option->GetSelectedTextColor());
  option->Selected(false, true);
  option->Selected(true, true);
  return true;
}

}  // namespace zorv
