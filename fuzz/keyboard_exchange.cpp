// *.KB.Config exchange files, both forms, imported into the sample keyboard. An import that
// succeeds gives a model whose export, imported again, exports the same.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "keyboard/KeyboardImport.h"
#include "keyboard/KeyboardProfiles.h"
#include "macro/MacroStore.h"

using namespace zorv;

namespace {

// The sample keyboard loaded, with a macro store of its own.
struct Loaded {
  explicit Loaded(const std::filesystem::path& root) : store(root) {
    model.macroStore = &store;
    profiles.LoadProfiles(root / "KeyboardA");
  }
  CMacroStore store;
  KeyboardConfigModel model;
  KeyboardProfiles profiles{model};
};

// Macro groups come in under new GUIDs: the comparison leaves GUIDs and the groups out.
nlohmann::json WithoutGuids(nlohmann::json j) {
  if (j.is_object()) {
    j.erase("MacroGrpInfo");
    for (auto it = j.begin(); it != j.end();) {
      if (it.key().find("Guid") != std::string::npos) {
        it = j.erase(it);
      } else {
        *it = WithoutGuids(*it);
        ++it;
      }
    }
  } else if (j.is_array()) {
    for (auto& e : j) e = WithoutGuids(e);
  }
  return j;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json document = nlohmann::json::parse(fuzz::Text(data, size), nullptr, false);
  if (document.is_discarded()) return 0;
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  scratch.CopySample("KeyboardVesk/KeyboardA");
  Loaded first(scratch.root());
  const KeyboardImportResult result = ImportKeyboardExchange(first.model, document, first.model.currentSlot);
  if (result.ok()) {
    const nlohmann::json exported = first.model.BuildExportAllJson();
    Loaded second(scratch.root());
    if (!ImportKeyboardExchange(second.model, exported, second.model.currentSlot).ok())
      fuzz::Fail("the program's own export does not import");
    if (WithoutGuids(second.model.BuildExportAllJson()) != WithoutGuids(exported))
      fuzz::Fail("an export changed on its way back in");
  }
  scratch.CheckNothingOutside();
  return 0;
}
