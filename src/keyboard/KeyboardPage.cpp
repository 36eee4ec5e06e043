/*
 * Drives the keyboard page: it loads the control layouts, turns clicks and selection changes into
 * changes of the controller's model, and repaints key caps, rings and tips from that model. A
 * change usually runs the same way: the model or a profile is changed, key texts and macro
 * bindings are brought up to date, the marks are drawn, and an apply is posted or started, whose
 * outcome comes back through ApplyFinished. The current slot and the Fn layer live in the model
 * and are read afresh through Slot() and FnLayer(), so they have to be set before a refresh runs.
 * Notifications go to the key panel, the light page and the menu before the page handles them
 * itself.
 */
#include "keyboard/KeyboardPage.h"

#include <algorithm>

#include "keys/KeyNames.h"
#include "keys/MasterKeyTable.h"
#include "macro/MacroStore.h"
#include "platform/AtomicFile.h"
#include "platform/FolderFiles.h"
#include "platform/Log.h"
#include "platform/PrivateProfile.h"
#include "platform/TextHelpers.h"
#include "skin/FileDialog.h"
#include "ui/ApplyProgress.h"
#include "ui/ContainerLayout.h"
#include "ui/MsgWnd.h"
#include "ui/SaveFailure.h"
#include "ui/PopTipWnd.h"
#include "ui/ReplaceQuestion.h"

namespace zorv {

namespace {

// Shown (with the "Tip" title) when an apply could not write everything to the keyboard.
constexpr std::u16string_view kApplyIncompleteText =
    u"The keyboard did not take all of the settings. They will be written again at the next apply.";
// [Keyboard] "MacroNotSent": the keyboard does not take a macro bound to a key; %s: the macros' names.
constexpr std::u16string_view kMacroNotSentText =
    u"The keyboard does not take the macro %s: it is too long for it. The key does nothing until the "
    u"macro is shortened.";

// Pairs each item name of the scroll menu with the code stored in the key. OnScrollKeyClick
// searches by code to tick the current function, OnScrollMenuAnswer by name to take the answer, so
// both columns have to stay free of duplicates and the names have to match the menu's items.
constexpr ScrollFunction kScrollFunctions[] = {
    {u"VolUp", 233},          {u"VolDn", 234},          {u"WheelUp", 304},     {u"WheelDn", 305},
    {u"ScreenBrightUp", 317}, {u"ScreenBrightDn", 318}, {u"LedBrightUp", 319}, {u"LedBrightDn", 320},
    {u"LedSpeedUp", 321},     {u"LedSpeedDn", 322},     {u"WheelLeft", 323},   {u"WheelRight", 324},
};

constexpr const char16_t* kKeyPrefix = u"btn_KBKey";
constexpr const char16_t* kScrollPrefix = u"btn_KB_Scr";
constexpr const char16_t* kRenameEdit = u"RenameAddProfileEdit";


// True for a match at any position, so the "prefixes" above also match in the middle of a name.
bool Contains(const CDuiString& s, const char16_t* part) { return s.Find(part) >= 0; }

bool IsSlotOption(const CDuiString& name) { return name.ToUtf8().find(kSlotOptionPrefix) != std::string::npos; }
// Takes the slot number counted from 0, as the model does.
CDuiString SlotOptionName(int slot) {
  return CDuiString::FromUtf8(std::string(kSlotOptionPrefix) + std::to_string(slot));
}

}  // namespace

std::span<const ScrollFunction> ScrollFunctions() { return kScrollFunctions; }

// Members are initialised in the order of their declaration, not of this list. programFolder_
// therefore has to be declared ahead of light_ and menu_, which read the member because the
// parameter has been moved from by then.
KeyboardPage::KeyboardPage(CPaintManagerUI& pm, KeyboardController& controller, CMacroStore& macros,
                           std::filesystem::path programFolder)
    : pm_(pm),
      controller_(controller),
      macros_(macros),
      programFolder_(std::move(programFolder)),
      panel_(pm, controller, macros, *this),
      light_(pm, controller, programFolder_, Mute()),
      menu_(pm, controller, *this, programFolder_) {}

// The tip's window may be gone before the page is, hence the IsWindow test. The page destroys the
// tip it made itself; sharedTip_ is left alone.
KeyboardPage::~KeyboardPage() {
  if (scrollMenu_) scrollMenu_->Close();
  if (tip_ && IsWindow(tip_->GetHWND())) tip_->DestroyWindow();
}

// ---- small helpers --------------------------------------------------

CControlUI* KeyboardPage::Find(const CDuiString& name) const { return FindKeyboardControl(pm_, name); }

bool KeyboardPage::FnLayer() const { return controller_.Model().fnLayer == 1; }
int KeyboardPage::Slot() const { return controller_.Model().currentSlot; }

// Either map can be null; callers test the pointer before they look up a key.
KeyMap* KeyboardPage::SlotMap() { return CurrentSlotMap(controller_.Model()); }
KeyMap* KeyboardPage::DefaultMap() { return CurrentDefaultMap(controller_.Model()); }

// Gives the name before translation. What is shown to the user goes through ShownKeyName as well,
// with the names of the current language.
std::string KeyboardPage::KeyName(int code) const {
  return GetKeyName(code, controller_.KeyNames(), controller_.Model().extKeys);
}

// The slot is put into the request now, so the request keeps naming this slot even if the user
// switches before it is run.
void KeyboardPage::PostApply(ApplySetting setting) {
  // Also while the keyboard is busy: the controller keeps the change for its next run.
  controller_.PostApply(ApplyRequest::Setting(setting, Slot()));
}

void KeyboardPage::PostMacroChanged() {
  // From the event loop, after this notification's handling (before the key's apply).
  poster_.Post([this] { macros_.SaveBindings(); });
}

// A control missing from the loaded layout is passed over, so callers need no test of their own.
void KeyboardPage::SetVisible(const char16_t* name, bool visible) {
  if (CControlUI* c = Find(name)) c->SetVisible(visible);
}

// A missing control counts as hidden.
bool KeyboardPage::IsVisible(const char16_t* name) const {
  CControlUI* c = Find(name);
  return c != nullptr && c->IsVisible();
}

// The false asks for the new state without a notification. Marks set by the page therefore do not
// come back as if the user had selected a key.
void KeyboardPage::SelectOption(const CDuiString& name, bool selected) {
  if (auto* option = ControlCast<COptionUI>(Find(name))) option->Selected(selected, false);
}

bool KeyboardPage::ScrollMenuOpen() const { return scrollMenu_ != nullptr && scrollMenu_->IsOpen(); }

// ---- building the page ----------------------------------------------

void KeyboardPage::LoadLayoutFile(const std::filesystem::path& file, bool modalWarning,
                                  std::vector<CDuiString>* names) {
  // When the file cannot be read, the user is told and the method returns with names and
  // layoutNames_ as they were; the caller goes on with the next file.
  std::string bytes;
  if (!ReadWholeFile(file, bytes)) {
    LogWarning("keyboard page: cannot read " + file.string());
    const TextTable& t = texts_.keyboard;
    const HWND owner = pm_.GetPaintWindow();
    // A modal box holds up the loading until it is answered; the modeless one lets it go on.
    if (modalWarning) {
      ShowMessageBox(owner, CDuiString(t.Text(u"Tip")), CDuiString(t.Text(u"Json Warn")), 0,
                     CDuiString(t.Text(u"MessageOK")), {}, BoxIcon::Warning);
    } else {
      ShowMessageModeless(owner, CDuiString(t.Text(u"Tip")), CDuiString(t.Text(u"Json Warn")),
                          CDuiString(t.Text(u"MessageOK")), BoxIcon::Warning);
    }
    return;
  }
  ContainerLayout layout;
  LoadContainerLayout(layout, ParsePositionFile(bytes));
  ApplyContainerLayout(layout, pm_);
  std::vector<CDuiString> collected = CollectControlNames(layout);
  // The names are copied here before the next line moves them out; the other way round
  // layoutNames_ would gain nothing.
  layoutNames_.insert(layoutNames_.end(), collected.begin(), collected.end());
  // The caller's list is replaced, not extended.
  if (names != nullptr) *names = std::move(collected);
}

void KeyboardPage::LoadLayouts(const std::filesystem::path& skinFolder) {
  layoutNames_.clear();
  // Cleared here because LoadLayoutFile leaves the list untouched when it fails: the names of the
  // previous skin would otherwise stay in use.
  keyButtons_.clear();
  // The skin folder is <resource root>/KeyboardVesk/<model>.
  const std::filesystem::path resourceRoot = skinFolder.parent_path().parent_path();
  LoadLayoutFile(skinFolder / "Position" / "KBMain.json", false, nullptr);
  LoadLayoutFile(skinFolder / "Position" / "KBKey.json", false, &keyButtons_);
  light_.LoadLayouts(skinFolder);
  const std::vector<CDuiString>& lightNames = light_.LayoutControlNames();
  layoutNames_.insert(layoutNames_.end(), lightNames.begin(), lightNames.end());
  std::vector<CDuiString> valueButtons;
  // The second file needs a list of its own, since LoadLayoutFile replaces the contents of the one
  // it is given. The two are joined afterwards.
  std::vector<CDuiString> more;
  LoadLayoutFile(resourceRoot / "KeyboardVesk" / "KBKeySel.json", true, &valueButtons);
  LoadLayoutFile(resourceRoot / "KeyboardVesk" / "KBSmallKey.json", true, &more);
  valueButtons.insert(valueButtons.end(), more.begin(), more.end());
  panel_.SetValueButtons(valueButtons);
  for (const CDuiString& name : keyButtons_) {
    // The legend from the first load is kept. By a later load MarkKey may have written a
    // function's name on the cap, and that must not be taken for the legend.
    if (legends_.contains(name.str())) continue;
    // The cap's text key, so that the cap is named in the language shown at the time.
    if (CControlUI* c = Find(name)) legends_.emplace(name.str(), c->GetTextKey().IsEmpty() ? c->GetText() : c->GetTextKey());
  }
  // Set before UpdatePageShown, which keeps the page hidden as long as this is false.
  laidOut_ = true;
  UpdatePageShown();
}

// The page is shown once the layouts are loaded and the device is open. Without a deviceOpen_
// callback the layouts alone decide.
void KeyboardPage::UpdatePageShown() {
  SetVisible(kb_set::kRootControl, laidOut_ && (!deviceOpen_ || deviceOpen_()));
}

void KeyboardPage::KeyboardLoaded(const KeyboardLoadReport& report) {
  for (const std::string& line : report.Messages()) LogWarning("keyboard: " + line);
  UpdatePageShown();
  fileNotices_.Show(pm_.GetPaintWindow(), report.Notices(), texts_);
}

// The bindings come before the marks: a key whose macro is gone gets its factory code back there,
// and the marks compare codes.
void KeyboardPage::RefreshShown() {
  UpdatePageShown();
  RefreshMacroBindings();
  RefreshChangedKeyMarks();
}

void KeyboardPage::RefreshLook() {
  // The keys keep their selection: the rings and the lighting colours are shown again.
  ShowKeyLooks();
  light_.RefreshLedPage();
}

void KeyboardPage::TakeTexts(const LanguageTexts& texts) {
  // Stored first, because the mark refreshes below take their labels from texts_.
  texts_ = texts;
  panel_.TakeTexts(texts);
  light_.TakeTexts(texts);
  menu_.TakeTexts(texts);
  // What the page wrote into its controls itself speaks the new language too: the key caps
  // and the outcome of the last write.
  RefreshChangedKeyMarks();
  RefreshScrollKeyMarks();
  // The result line holds a function that makes the wording from a set of texts, not a finished
  // sentence, so the last outcome can be told again in another language.
  resultLine_.Retell([this](const char16_t* name) { return Find(name); }, texts_);
}

// ---- texts, bindings and marks --------------------------------------

void KeyboardPage::RefreshKeyTexts() {
  // Works through the slots but touches just the layer being shown; a layer switch therefore has
  // to call this again. Macro keys are left to RefreshMacroBindings, which knows the macros'
  // names.
  KeyboardConfigModel& model = controller_.Model();
  const bool fn = FnLayer();
  // The same index is used for both lists, so the shorter one sets the limit.
  const size_t slots = std::min(model.slotMaps.size(), model.defaultMaps.size());
  for (size_t s = 0; s < slots; ++s) {
    const KeyMap& defaults = model.defaultMaps[s];
    for (auto& [name, key] : model.slotMaps[s]) {
      // The layer refers into the key itself: assigning to layer.code or layer.text changes the
      // model, although the variable is const.
      const KeyLayer layer = key.Layer(fn);
      if (layer.code == kKeyCodeNotSet) {
        // A key that was never set takes the factory code for good, so later comparisons see it as
        // unchanged.
        if (const auto d = defaults.find(name); d != defaults.end()) layer.code = d->second.Layer(fn).code;
      }
      // Codes from kKeyCodeMacro upwards stand for macros and have no key name to look up.
      if (layer.code < kKeyCodeMacro) layer.text = KeyName(layer.code);
    }
  }
}

// A macro key shows the text stored by RefreshMacroBindings. Other functions are translated at
// this point, so the model's texts stay independent of the language.
std::string KeyboardPage::ShownFunction(const KeySetting& key) const {
  const ConstKeyLayer layer = key.Layer(FnLayer());
  return layer.code >= kKeyCodeMacro ? layer.text : ShownKeyName(texts_.keyNames, KeyName(layer.code));
}

std::string KeyboardPage::MacroBindingText(const std::string& grpGuid, const std::string& macGuid) const {
  // A macro named Jump gives "M:Jump". The text below for a macro that is not found is compared
  // literally in RefreshMacroBindings, so the two places must change together.
  if (const MacroEntry* macro = macros_.FindMacro(grpGuid, macGuid))
    return "M:" + Utf16ToUtf8(macro->MacroName);
  return "Macro_Null";
}

void KeyboardPage::RefreshMacroBindings() {
  // Brings the macro keys of the shown layer in line with the macro store, and collects their
  // codes per slot in macroCodesInUse.
  KeyboardConfigModel& model = controller_.Model();
  const bool fn = FnLayer();
  // Emptied first, including lists the loop below may not reach; otherwise each refresh would add
  // the same codes once more.
  for (auto& codes : model.macroCodesInUse) codes.clear();
  const size_t slots =
      std::min({model.slotMaps.size(), model.defaultMaps.size(), model.macroCodesInUse.size()});
  for (size_t s = 0; s < slots; ++s) {
    const KeyMap& defaults = model.defaultMaps[s];
    for (auto& [name, key] : model.slotMaps[s]) {
      const KeyLayer layer = key.Layer(fn);
      if (layer.code < kKeyCodeMacro) continue;
      const std::string text = MacroBindingText(layer.grpGuid, layer.macGuid);
      if (text == "Macro_Null") {
        // The macro is gone: the key goes back to its factory function on this layer.
        const auto d = defaults.find(name);
        // A key without a factory entry is left with no function instead of a macro code that
        // leads nowhere.
        layer.code = d != defaults.end() ? d->second.Layer(fn).code : kKeyCodeNoFunction;
        layer.text = KeyName(layer.code);
      } else {
        layer.text = text;
        model.macroCodesInUse[s].push_back(layer.code);
      }
    }
  }
}

// Gives the name of the key's factory keyCode, not of what the key does at present; ShownFunction
// does that. A key missing from either map, or a missing map, gives kUnknownKeyName.
std::string KeyboardPage::KeyFunctionText(const std::string& buttonName) {
  KeyMap* map = SlotMap();
  KeyMap* defaults = DefaultMap();
  if (map == nullptr || !map->contains(buttonName)) return std::string(kUnknownKeyName);
  // Without a map the iterator is a mere placeholder: the null test in the next condition comes
  // first, so it is not compared. The same pattern is used wherever this page looks up a key.
  const auto d = defaults != nullptr ? defaults->find(buttonName) : KeyMap::iterator();
  if (defaults == nullptr || d == defaults->end()) return std::string(kUnknownKeyName);
  return KeyName(d->second.keyCode);
}

// Selects and labels one button by comparing the key's present code with its factory code on the
// shown layer. For a scroll key, button is the control's name, which differs from the name in the
// map by the slot digit.
void KeyboardPage::MarkKey(const CDuiString& button, const KeySetting* slotKey, const KeySetting* defaultKey,
                           bool scroll) {
  auto* option = ControlCast<COptionUI>(Find(button));
  if (option == nullptr || slotKey == nullptr) return;
  const bool fn = FnLayer();
  const int code = slotKey->Layer(fn).code;
  // Scroll keys carry their factory code themselves, so one holding 234 with a defaultCode of 233
  // is marked as changed. Other keys are compared with the factory map; without an entry there the
  // key is compared with itself and counts as unchanged.
  const int reference =
      scroll ? slotKey->defaultCode : (defaultKey != nullptr ? defaultKey->Layer(fn).code : code);
  const bool changed = code != reference;
  option->Selected(changed, false);
  // A changed key is labelled with its function; the others with the name of the key itself,
  // named as the functions are (scroll keys keep their cap).
  CDuiString label;
  if (changed) {
    label = CDuiString::FromUtf8(ShownFunction(*slotKey));
  } else if (defaultKey != nullptr) {
    label = CDuiString::FromUtf8(ShownKeyName(texts_.keyNames, KeyName(defaultKey->keyCode)));
  } else {
    // No factory key was passed, as for scroll keys: the cap goes back to the legend kept by
    // LoadLayouts, translated if it is a text key. Without a legend the present text stays.
    const auto legend = legends_.find(button.str());
    if (legend == legends_.end()) {
      label = option->GetText();
    } else {
      label = CDuiString(texts_.ControlText(legend->second.str()).value_or(legend->second.str()));
    }
  }
  // Writing the same text again is spared, since a refresh runs over all keys and few labels
  // change.
  if (option->GetText() != label) option->SetText(label);
  ShowKeyLook(option, code >= kKeyCodeMacro);
}

void KeyboardPage::ShowKeyLook(COptionUI* key, bool macro) {
  // Three marks that can be told apart: the key being edited has a ring of its own, a key
  // bound to a macro another ring; a key that differs from its factory setting is selected.
  const auto* anima = ControlCast<CTabLayoutUI>(Find(kb_page::kKeyPageAnimation));
  // A key counts as being edited while the settings view (item 1) is open and shows a key, not the
  // profiles.
  const bool edited = anima != nullptr && anima->GetCurSel() == 1 && !panel_.ProfileMode() &&
                      key->GetName().ToUtf8() == controller_.LastEditedKey();
  // The ring takes its colour from a control of the skin that serves as a sample. Without that
  // control, or with colour 0, no ring is drawn. A macro key that is being edited gets the ring
  // for editing.
  const CControlUI* mark = Find(edited ? u"mark_edited" : u"mark_macro");
  const bool ringed = edited || macro;
  const DWORD colour = mark != nullptr ? mark->GetBorderColor() : 0;
  if (ringed && colour != 0) {
    key->SetBorderColor(colour);
    // The width differs too, so the rings can be told apart by more than their colour.
    key->SetBorderSize(edited ? 3 : 2);
  } else {
    key->SetBorderSize(0);
  }
}

// Redraws the rings alone; selection and labels stay as they are. A key that the slot's map does
// not have is treated as one without a macro.
void KeyboardPage::ShowKeyLooks() {
  KeyMap* map = SlotMap();
  for (const CDuiString& button : keyButtons_) {
    auto* key = ControlCast<COptionUI>(Find(button));
    if (key == nullptr) continue;
    const auto k = map != nullptr ? map->find(button.ToUtf8()) : KeyMap::iterator();
    ShowKeyLook(key, map != nullptr && k != map->end() && k->second.Layer(FnLayer()).code >= kKeyCodeMacro);
  }
}

void KeyboardPage::RefreshChangedKeyMarks() {
  KeyMap* map = SlotMap();
  KeyMap* defaults = DefaultMap();
  if (map == nullptr || defaults == nullptr) return;
  for (const auto& [name, key] : *map) {
    const CDuiString button = CDuiString::FromUtf8(name);
    // Scroll keys are compared with their own defaultCode, which RefreshScrollKeyMarks does.
    if (Contains(button, kScrollPrefix)) continue;
    const auto d = defaults->find(name);
    MarkKey(button, &key, d != defaults->end() ? &d->second : nullptr, false);
  }
}

void KeyboardPage::RefreshScrollKeyMarks() {
  KeyMap* map = SlotMap();
  if (map == nullptr) return;
  for (std::string_view button : {kScrollUpKey, kScrollDownKey}) {
    // The map holds each scroll key once per slot, under the button's name plus the slot number:
    // in slot 1 the name ends in "1". The button on the page has the name without it.
    const auto it = map->find(std::string(button) + std::to_string(Slot()));
    if (it != map->end()) MarkKey(CDuiString::FromUtf8(button), &it->second, nullptr, true);
  }
}

void KeyboardPage::ResetKeyPageView() {
  // Turned back before the marks are drawn: ShowKeyLook reads this tab, and the ring of the edited
  // key would stay if it were still at item 1.
  if (auto* anima = ControlCast<CTabLayoutUI>(Find(kb_page::kKeyPageAnimation))) anima->SelectItem(0);
  SetVisible(kb_page::kBlankCover, true);
  if (scrollMenu_) scrollMenu_->Close();
  RefreshChangedKeyMarks();
  RefreshScrollKeyMarks();
  ShowKeyLooks();
}

void KeyboardPage::RefreshFnLayerButtons() {
  const bool fn = FnLayer();
  SelectOption(fn ? kb_page::kFnLayerButton : kb_page::kBaseLayerButton, true);
  // The Fn key keeps its function on the Fn layer.
  for (const char* name : {kFnValueButton, kFnButton}) {
    if (CControlUI* c = Find(CDuiString::FromUtf8(name))) c->SetEnabled(!fn);
  }
}

void KeyboardPage::ShowSlotProfileNames(int currentSlot,
                                        const std::array<std::optional<std::string>, kUsedSlots>& names) {
  SelectOption(SlotOptionName(currentSlot), true);
  for (int s = 0; s < kUsedSlots; ++s) {
    // A slot without a name keeps the text its option has.
    if (!names[static_cast<size_t>(s)]) continue;
    if (CControlUI* c = Find(SlotOptionName(s)))
      c->SetText(CDuiString::FromUtf8(*names[static_cast<size_t>(s)]));
  }
}

// Shows a slot without applying anything to the keyboard; SwitchSlot is the way for a choice made
// by the user. A number outside the used slots is ignored.
void KeyboardPage::SelectSlotUi(int slot) {
  if (slot < 0 || slot >= kUsedSlots) return;
  // Held until the method returns, so it covers the option and both refreshes of the light page.
  const RefreshMute::Hold muted = light_.SelectionMute().Mute();
  controller_.Model().currentSlot = slot;
  SelectOption(SlotOptionName(slot), true);
  light_.RefreshLedModeList();
  light_.RefreshLedPage();
}

namespace {
constexpr std::string_view kBindingConfigPrefix = "KBProfile";
}  // namespace

// Slots count from 0, the names from 1: slot 0 is "KBProfile1".
std::string BindingConfigOfSlot(int slot) { return std::string(kBindingConfigPrefix) + std::to_string(slot + 1); }

// The reverse of BindingConfigOfSlot: "KBProfile2" gives 1. Anything that is not the prefix
// followed by one or two digits gives -1, and so does "KBProfile0". The upper end is not checked,
// "KBProfile99" gives 98, so a caller has to compare the result with its number of slots.
int SlotOfBindingConfig(std::string_view config) {
  if (!config.starts_with(kBindingConfigPrefix)) return -1;
  const std::string_view digits = config.substr(kBindingConfigPrefix.size());
  // Two digits at most keep std::stoi from overflowing, and the digit test turns away signs and
  // spaces, which std::stoi would accept.
  if (digits.empty() || digits.size() > 2 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return -1;
  }
  return std::stoi(std::string(digits)) - 1;
}

void KeyboardPage::UpdateMacroUsage() {
  // One pass over the keys: each binding goes to its macro's list; the store then touches
  // only the macros whose lists changed.
  const KeyboardConfigModel& model = controller_.Model();
  CMacroStore::DeviceBindings bindings;
  const size_t slots = std::min(model.slotMaps.size(), model.defaultMaps.size());
  for (size_t s = 0; s < slots; ++s) {
    const std::string config = BindingConfigOfSlot(static_cast<int>(s));
    const KeyMap& defaults = model.defaultMaps[s];
    for (const auto& [name, key] : model.slotMaps[s]) {
      const auto d = defaults.find(name);
      // Both layers are counted whichever one is shown, because a macro bound on the hidden layer
      // is in use as well.
      for (const bool fn : {false, true}) {
        const ConstKeyLayer layer = key.Layer(fn);
        // The binding is recognised by its two ids, not by the code; with either one empty there
        // is no macro to list.
        if (layer.grpGuid.empty() || layer.macGuid.empty()) continue;
        // The key is listed under its factory name. One without a factory entry goes by its
        // control name.
        const std::string shown = d != defaults.end() ? KeyName(d->second.keyCode) : name;
        // A Fn-layer key is named as it is, pressed together with Fn.
        bindings[{layer.grpGuid, layer.macGuid}].push_back({config, fn ? "Fn + " + shown : shown});
      }
    }
  }
  // The lists are built in full and handed over in a single call, under the name of this device.
  macros_.SetDeviceBindings(deviceName_, bindings, /*countKeys=*/true);
}

void KeyboardPage::ShowApplyProgress(bool full, bool show) {
  ShowApplyProgressControls([this](const char16_t* name) { return Find(name); }, full, show, WritingText());
}

void KeyboardPage::ShowApplyStep(int done, int total) {
  // The zorv:: is needed: inside the class the plain name finds this method, which hides the free
  // function.
  zorv::ShowApplyStep([this](const char16_t* name) { return Find(name); }, texts_, WritingText(), done,
                      total);
}

std::u16string KeyboardPage::WritingText() const {
  return texts_.keyboard.Text(u"Applying", u"Writing to the keyboard…");
}

void KeyboardPage::TellProfileReads(const ProfileOpResult& result) {
  // A profile's file is read when first used: what that read found is told then.
  ShowFileNotices(pm_.GetPaintWindow(), FileNotices(result.reads), texts_);
}

void KeyboardPage::TellProfileChange(const ProfileOpResult& result) {
  // The notices about files come first, since reading may have found something even if the change
  // itself succeeded.
  TellProfileReads(result);
  if (!result.error.empty()) LogError("keyboard profiles: " + result.error);
  // The list keeps what the files keep; the user hears which file could not be written.
  if (result.status == ProfileOpStatus::WriteFailed) ShowNotSaved(TellNotSaved(pm_.GetPaintWindow(), LastFailedWrite(), texts_));
}

void KeyboardPage::ShowNotSaved(const WriteResultLine::Wording& wording) {
  // The true shows the line as a failure.
  resultLine_.Show([this](const char16_t* name) { return Find(name); }, texts_, wording, true);
}

// Called with the outcome of an apply. The marks are redrawn first, then the result line is set,
// and a message box follows if the keyboard left something out.
void KeyboardPage::ApplyFinished(const ApplyResult& result) {
  UpdatePageShown();
  RefreshChangedKeyMarks();
  RefreshScrollKeyMarks();
  // The page bar says how the write went: what the apply reports, else whether it arrived.
  bool failed = result.status == ApplyResult::Status::Incomplete ||
                result.status == ApplyResult::Status::NotLoaded || result.shortfall.Any();
  WriteResultLine::Wording wording;
  // A failed save takes precedence over the other outcomes, so its wording is the one shown.
  if (result.notSaved) {
    failed = true;
    wording = TellNotSavedOnDevice(pm_.GetPaintWindow(), *result.notSaved, texts_);
  } else if (result.status == ApplyResult::Status::Incomplete || result.status == ApplyResult::Status::NotLoaded) {
    // Kept as a function of the texts, so that TakeTexts can have it told again after a change of
    // language.
    wording = [](const LanguageTexts& texts) {
      return texts.keyboard.Text(u"ApplyFailed",
                                 u"Not everything reached the keyboard. Check its connection; what is missing "
                                 u"is written at the next apply.");
    };
  } else {
    wording = [](const LanguageTexts& texts) { return texts.keyboard.Text(u"ApplySaved", u"Saved to the keyboard."); };
  }
  resultLine_.Show([this](const char16_t* name) { return Find(name); }, texts_, std::move(wording), failed);
  // The line above has room for one sentence; what exactly was left out goes into a box. It is
  // modeless, so the program is not held up by it.
  if (result.shortfall.Any() && result.status == ApplyResult::Status::Incomplete) {
    const TextTable& t = texts_.keyboard;
    const std::u16string text =
        result.shortfall.Words(kApplyIncompleteText, t.Text(u"MacroNotSent", kMacroNotSentText));
    ShowMessageModeless(pm_.GetPaintWindow(), CDuiString(t.Text(u"Tip")), CDuiString(text),
                        CDuiString(t.Text(u"MessageOK")), BoxIcon::Warning);
  }
}

// The texts in the model are renewed first, because the buttons and marks are labelled from the
// names in use.
void KeyboardPage::KeyNamesChanged() {
  RefreshKeyTexts();
  panel_.ShowValueButtonTexts();
  RefreshChangedKeyMarks();
  RefreshScrollKeyMarks();
}

void KeyboardPage::ShowExported(const std::filesystem::path& file) {
  // The file name is captured by value: the result line keeps this function and may call it long
  // after file is gone.
  const auto wording = [name = Utf8ToUtf16(file.filename().string())](const LanguageTexts& texts) {
    std::u16string text = texts.keyboard.Text(u"ExportDone", u"Exported to %s.");
    // A translation without "%s" is shown as it stands.
    if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, name);
    return text;
  };
  resultLine_.Show([this](const char16_t* name) { return Find(name); }, texts_, wording, false);
}

// ---- notifications --------------------------------------------------

void KeyboardPage::OnKeyboardNotify(TNotifyUI& msg) {
  // The panel sees each notification and cannot end the handling. The light page and the menu can:
  // when one of them returns true, nothing below runs.
  panel_.OnKBSetNotify(msg);
  if (light_.OnNotify(msg)) return;
  if (menu_.OnNotify(msg)) return;
  const CDuiString& type = msg.sType;
  const CDuiString& name = msg.sSenderName;
  if (type == u"mouseenter") {
    // No tip while the scroll menu is open, as it would appear next to or over it.
    if (!ScrollMenuOpen() && msg.pSender != nullptr && msg.pSender->IsVisible() &&
        (Contains(name, kScrollPrefix) || Contains(name, kKeyPrefix))) {
      ShowTip(msg.pSender);
    }
  } else if (type == u"mouseleave") {
    SetVisible(main_wnd::kMacroTabHover, name == main_wnd::kMacroTab || name == main_wnd::kMacroTabHover);
    HideTip();
  } else if (type == DUI_MSGTYPE_KILLFOCUS || type == DUI_MSGTYPE_RETURN) {
    // Leaving the edit or pressing Return takes the new name. The renameMode_ test matters because
    // both can arrive for one rename, and the second must not store the name again.
    if (name == kRenameEdit && renameMode_) EndRename(true);
  } else if (type == DUI_MSGTYPE_CLICK) {
    OnKeyboardPageClick(msg);
  } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
    // While the mute is held, selection changes come from the program's own refreshes and must not
    // be handled as the user's.
    if (!Mute().On()) OnKeyboardSelectChanged(msg);
  }
}

void KeyboardPage::OnKeyboardPageClick(TNotifyUI& msg) {
  const CDuiString& name = msg.sSenderName;
  CControlUI* sender = msg.pSender;
  if (Contains(name, kScrollPrefix)) {
    // The sender is required here because the menu is placed at its position; a click on an
    // ordinary key works from the name alone.
    if (sender != nullptr && sender->IsVisible()) OnScrollKeyClick(sender);
  } else if (name == kb_page::kBaseLayerButton || name == kb_page::kFnLayerButton) {
    OnLayerSwitch(name);
  } else if (Contains(name, kKeyPrefix)) {
    if (sender == nullptr || sender->IsVisible()) OnKeyClick(name);
  } else if (IsSlotOption(name)) {
    const int n = SlotOptionNumber(name.ToUtf8());
    // A click on the slot already in use opens its profile panel again. A click on another slot
    // does nothing here: the selection change that goes with it calls SwitchSlot and starts the
    // apply.
    if (n == Slot()) SwitchSlot(name);
  } else if (name == u"Btn_AddProfile") {
    const ProfileOpResult added = controller_.Profiles().AddProfile(
        ProfileNumberText(texts_.keyNames, controller_.Profiles().ProfileCount() + 1));
    TellProfileChange(added);
    panel_.FillProfileList();
  } else if (name == kb_set::kProfileRowDelete) {
    DeleteProfileOfRow(sender);
  } else if (name == u"RenameProfile") {
    StartRename(sender);
  } else if (name == u"ConfirmMacroOverflow") {
    // Closes the overflow message and brings back the lists it stood in for, with the group that
    // was chosen before.
    SetVisible(kb_set::kOverflow, false);
    SetVisible(kb_set::kGroupArea, true);
    SetVisible(kb_set::kMacroArea, true);
    if (auto* groups = ControlCast<CListUI>(Find(kb_set::kGroupList));
        groups != nullptr && panel_.RememberedGroup() >= 0)
      groups->SelectItem(panel_.RememberedGroup(), false, true);
  } else if (name == kb_set::kMacro) {
    KeyMap* map = SlotMap();
    const auto key = map != nullptr ? map->find(controller_.LastEditedKey()) : KeyMap::iterator();
    auto* groups = ControlCast<CListUI>(Find(kb_set::kGroupList));
    // The key has no macro and no group is chosen, so macros still listed from an earlier key
    // would belong to nothing; the list is emptied.
    if (map != nullptr && key != map->end() && key->second.Layer(FnLayer()).code < kKeyCodeMacro &&
        (groups == nullptr || groups->GetCurSel() < 0)) {
      if (auto* macros = ControlCast<CListUI>(Find(kb_set::kMacroList))) macros->RemoveAll();
    }
  } else if (name == u"ImportMatrix") {
    ImportMatrix();
  } else if (name == u"btn_Cfg1") {
    controller_.Model().currentSlot = 0;
    RefreshChangedKeyMarks();
  } else if (name == u"btn_MarkRed") {
    RefreshChangedKeyMarks();
  }
}

void KeyboardPage::OnKeyboardSelectChanged(TNotifyUI& msg) {
  const CDuiString& name = msg.sSenderName;
  auto* option = ControlCast<COptionUI>(msg.pSender);
  if (name == main_wnd::kDeviceTab) {
    UpdatePageShown();
  } else if (name == kb_page::kKeyPageOption || name == kb_page::kLightPageOption) {
    // The option that loses the selection must not turn the tab, hence the IsSelected test.
    if (option != nullptr && option->IsSelected()) {
      if (auto* tab = ControlCast<CTabLayoutUI>(Find(u"tab_kbpage")))
        tab->SelectItem(name == kb_page::kKeyPageOption ? 0 : 1);
      HideTip();
    }
  } else if (Contains(name, kScrollPrefix)) {
    // A click toggles an option, so a second click would clear it; it is selected again, without a
    // notification.
    if (option != nullptr) option->Selected(true, false);
  } else if (Contains(name, kKeyPrefix)) {
    if (option != nullptr) option->Selected(true, false);
    KeyMap* map = SlotMap();
    KeyMap* defaults = DefaultMap();
    // The earlier selection is cleared before the loop below marks the changed keys again. In the
    // reverse order a changed key that had been selected would lose its mark.
    for (const CDuiString& other : selectedKeys_) {
      if (other != name) SelectOption(other, false);
    }
    // Keys that differ from their factory setting stay marked.
    if (map != nullptr && defaults != nullptr) {
      for (const CDuiString& button : keyButtons_) {
        if (button == name || Contains(button, kScrollPrefix)) continue;
        const auto k = map->find(button.ToUtf8());
        const auto d = defaults->find(button.ToUtf8());
        if (k == map->end() || d == defaults->end()) continue;
        // Compared on the shown layer, as in MarkKey: a key changed on the other layer alone is
        // not marked.
        if (k->second.Layer(FnLayer()).code != d->second.Layer(FnLayer()).code) SelectOption(button, true);
      }
    }
    // Replaced after the loop above, which still needs the old names.
    selectedKeys_ = {name};
    ShowKeyLooks();
  } else if (option != nullptr && option->GetGroup() == kSlotOptionGroup && option->IsSelected()) {
    // The switch comes first, so that the apply started next finds the model on the new slot.
    SwitchSlot(name);
    controller_.StartApply(true, {.slotSwitch = true});
  }
}

void KeyboardPage::PopSetValue(PopSetResult result) {
  if (result == PopSetResult::Applied) {
    // The texts are brought up to date before the marks, which label changed keys with them.
    RefreshKeyTexts();
    controller_.Model().UpdateMemInMacro(controller_.LastEditedKey());
    UpdateMacroUsage();
    PostMacroChanged();
    RefreshChangedKeyMarks();
    RefreshScrollKeyMarks();
    // Selected after the marks were refreshed: a key set back to its factory function has just
    // been deselected, yet it is still the one being edited.
    SelectOption(CDuiString::FromUtf8(controller_.LastEditedKey()), true);
    PostApply(ApplySetting::Key);
  }
  // Runs for any result, also when nothing was applied.
  Host().ReloadTexts();
}

void KeyboardPage::PopSelProfile(int p) {
  // A rename in progress is dropped without taking the name before the slot gets another profile.
  if (renameMode_) EndRename(false);
  if (p < 0 || p >= controller_.Profiles().ProfileCount()) return;
  const ProfileOpResult chosen = controller_.Profiles().ChooseProfileForSlot(p);
  // One profile cannot be in two slots at once: the user is told, and the slot keeps its profile.
  if (chosen.status == ProfileOpStatus::InOtherSlot) {
    const TextTable& t = texts_.keyboard;
    ShowMessageModeless(pm_.GetPaintWindow(), CDuiString(t.TextOr(u"Tip", u"Tip")),
                        CDuiString(t.TextOr(u"ProfileInOtherSlot", u"This profile is already in the other slot. "
                                                                   u"Choose another profile, or add a new one.")),
                        CDuiString(t.TextOr(u"MessageOK", u"OK")));
    return;
  }
  // Nothing was chosen in these cases. Other results go on, even with an error text, which is
  // logged below.
  if (chosen.status == ProfileOpStatus::BadIndex || chosen.status == ProfileOpStatus::NotLoaded) return;
  TellProfileReads(chosen);
  if (!chosen.error.empty()) LogError("keyboard profiles: " + chosen.error);
  controller_.ShowSlotProfileNames();
  panel_.UpdateProfileList();
  // The order matters: RefreshMacroBindings can return keys to their factory function, so the
  // memory lists, the macro usage and the marks are worked out after it.
  RefreshKeyTexts();
  RefreshMacroBindings();
  controller_.Model().RebuildMacroMemoryLists();
  UpdateMacroUsage();
  PostMacroChanged();
  RefreshChangedKeyMarks();
  RefreshScrollKeyMarks();
  light_.RefreshLedPage();
  selectedKeys_ = {CDuiString::FromUtf8(controller_.LastEditedKey())};
  SelectOption(selectedKeys_.front(), true);
  // Says that the slot is the same but its contents are new, unlike the slotSwitch sent when
  // another slot is selected.
  controller_.StartApply(true, {.slotContentReplaced = true});
}

// ---- keys -----------------------------------------------------------

void KeyboardPage::OpenPanel(const std::string& controlName, const std::string& text) {
  // Item 1 is the settings view; ResetKeyPageView goes back to item 0 and puts the blank cover on
  // again.
  if (auto* anima = ControlCast<CTabLayoutUI>(Find(kb_page::kKeyPageAnimation))) anima->SelectItem(1);
  SetVisible(kb_page::kBlankCover, false);
  panel_.OpenKeySettingPanel(controlName, text);
}

void KeyboardPage::OnKeyClick(const CDuiString& name) {
  const std::string key = name.ToUtf8();
  const std::string text = KeyFunctionText(key);
  // Set before the scroll marks are redrawn at the end, as ShowKeyLook compares names with it.
  controller_.SetLastEditedKey(key);
  OpenPanel(key, text);
  // A key missing from the slot still opens the panel, with kUnknownKeyName as its text; just the
  // macro areas stay as they were.
  if (KeyMap* map = SlotMap(); map != nullptr && map->contains(key)) {
    SetVisible(kb_set::kOverflow, false);
    SetVisible(kb_set::kGroupArea, true);
    SetVisible(kb_set::kMacroArea, true);
  }
  RefreshScrollKeyMarks();
}

void KeyboardPage::OnLayerSwitch(const CDuiString& name) {
  const int fn = name == kb_page::kFnLayerButton ? 1 : 0;
  controller_.Model().fnLayer = fn;
  // If the write fails, the user is told, but the layer is still switched for this session.
  if (!PrivateProfile::WriteString(controller_.FeatureFile(), "Init", "FnEn", fn != 0 ? "1" : "0")) {
    LogError("keyboard: the layer could not be written to " + controller_.FeatureFile().string());
    ShowSaveFailure(pm_.GetPaintWindow(), SaveFailureKind::File, LastFailedWrite(), texts_);
  }
  RefreshFnLayerButtons();
  // Texts and bindings cover one layer at a time, so both are worked out for the new layer before
  // the marks use them.
  RefreshKeyTexts();
  RefreshMacroBindings();
  RefreshScrollKeyMarks();
  RefreshChangedKeyMarks();
  auto* anima = ControlCast<CTabLayoutUI>(Find(kb_page::kKeyPageAnimation));
  // A key is open in the settings view: the panel is opened again so that it shows the function on
  // the new layer.
  if (anima != nullptr && anima->GetCurSel() == 1 && !panel_.ProfileMode()) {
    const std::string key = controller_.LastEditedKey();
    SelectOption(CDuiString::FromUtf8(key), true);
    // The call below passes the name of the layer button as its control, so the panel has to be
    // told first which key is meant.
    panel_.SetLayerToggleKeyName(key);
    panel_.OpenKeySettingPanel(name.ToUtf8(), KeyFunctionText(key));
  }
}

void KeyboardPage::OnScrollKeyClick(CControlUI* button) {
  HideTip();
  // Puts both scroll keys back to their own marks; the one clicked is selected further down, which
  // this would undo if it came later.
  RefreshScrollKeyMarks();
  // The name under which the map holds this scroll key in the current slot. SetScrollKeyCode uses
  // it when the menu is answered.
  scrollKeyName_ = button->GetName().ToUtf8() + std::to_string(Slot());
  controller_.SetLastEditedKey(scrollKeyName_);
  if (scrollMenu_) scrollMenu_->Close();
  scrollMenu_ = std::make_unique<CMenuWnd>();
  const RECT rc = button->GetPos();
  // The menu opens at the lower left corner of the button, in screen coordinates.
  POINT pt{rc.left, rc.bottom};
  if (CWindowWnd* window = pm_.GetWindow()) pt = window->ClientToScreen(pt);
  const auto answer = [this](const MenuCmd& item) { OnScrollMenuAnswer(item.name); };
  if (!scrollMenu_->Init(u"scroll_menu.xml", pt, &pm_, answer)) {
    // Dropped, so that ScrollMenuOpen does not count a menu that did not appear and tips keep
    // working.
    scrollMenu_.reset();
    return;
  }
  if (auto* option = ControlCast<COptionUI>(button)) option->Selected(true, false);
  KeyMap* map = SlotMap();
  const auto key = map != nullptr ? map->find(scrollKeyName_) : KeyMap::iterator();
  if (map == nullptr || key == map->end()) return;
  const int code = key->second.Layer(FnLayer()).code;
  for (const ScrollFunction& f : kScrollFunctions) {
    // A code that is not in the table leaves the menu without a ticked item.
    if (f.code != code) continue;
    if (CMenuElementUI* item = scrollMenu_->FindItem(CDuiString(f.item))) item->Selected(true);
  }
}

void KeyboardPage::OnScrollMenuAnswer(const CDuiString& item) {
  const auto scroll = std::ranges::find(kScrollFunctions, item.str(),
                                        [](const ScrollFunction& f) { return std::u16string(f.item); });
  // An item that is not in the table changes nothing, and the menu is not closed from here.
  if (scroll == std::end(kScrollFunctions)) return;
  scrollMenuCode_ = scroll->code;
  // The model is changed before the apply is posted, since the request names the setting and the
  // slot but carries no code.
  SetScrollKeyCode(scroll->code);
  if (scrollMenu_) scrollMenu_->Close();
  PostApply(ApplySetting::ScrollKey);
}

void KeyboardPage::SetScrollKeyCode(int code) {
  KeyMap* map = SlotMap();
  const auto key = map != nullptr ? map->find(scrollKeyName_) : KeyMap::iterator();
  if (map == nullptr || key == map->end()) return;
  const KeyLayer layer = key->second.Layer(FnLayer());
  layer.code = code;
  layer.text = KeyName(code);
  // The tip may still be holding the old function's name for this key.
  if (CPopTipWnd* tip = TipWindow()) tip->SetTipText(CDuiString::FromUtf8(layer.text));
  // Takes off the slot digit that OnScrollKeyClick added, to get back to the button's name. It is
  // one character, so slot numbers have to stay between 0 and 9.
  const std::string button = scrollKeyName_.substr(0, scrollKeyName_.size() - 1);
  MarkKey(CDuiString::FromUtf8(button), &key->second, nullptr, true);
}

// ---- slots and profiles ---------------------------------------------

void KeyboardPage::SwitchSlot(const CDuiString& optionName) {
  const ProfileOpResult switched = controller_.Profiles().SelectSlot(optionName.ToUtf8());
  // The option names no valid slot: the page stays on the one it has.
  if (switched.status == ProfileOpStatus::BadIndex) return;
  if (!switched.error.empty()) LogError("keyboard profiles: " + switched.error);
  // Read after SelectSlot, so that it is the new slot and not the one being left.
  const int slot = Slot();
  controller_.SetCurrentLedMode(controller_.Model().slotLedSets[static_cast<size_t>(slot)][0].curselmode);
  // The profile entry takes the place of the last edited key: after a switch the panel shows the
  // slot's profile and no key has the ring for editing.
  controller_.SetLastEditedKey(kb_set::kProfileModeKey);
  selectedKeys_ = {CDuiString::FromUtf8(kb_set::kProfileModeKey)};
  RefreshKeyTexts();
  RefreshMacroBindings();
  controller_.Model().RebuildMacroMemoryLists();
  light_.RefreshLedPage();
  RefreshChangedKeyMarks();
  RefreshScrollKeyMarks();
  OpenPanel(optionName.ToUtf8(), KeyFunctionText(kb_set::kProfileModeKey));
}

// Climbs from a control inside a row to the direct child of the list, which is the row itself.
// Gives -1 for a null control, for one outside the list, or without a list.
int KeyboardPage::ProfileRowOf(CControlUI* control) const {
  auto* list = ControlCast<CListUI>(Find(kb_set::kProfileList));
  if (list == nullptr) return -1;
  for (CControlUI* c = control; c != nullptr; c = c->GetParent()) {
    if (c->GetParent() == list) return list->GetItemIndex(c);
  }
  return -1;
}

void KeyboardPage::DeleteProfileOfRow(CControlUI* button) {
  const int row = ProfileRowOf(button);
  if (row < 0) return;
  auto* list = ControlCast<CListUI>(Find(kb_set::kProfileList));
  // Remembered before the list is filled again below.
  const int selected = list != nullptr ? list->GetCurSel() : -1;
  // Row numbers can shift with the deletion, so a rename, which remembers its row by number, is
  // ended first.
  if (renameMode_) EndRename(false);
  KeyboardProfiles& profiles = controller_.Profiles();
  // The question is put just for a profile that can be deleted. For the others DeleteProfile is
  // still called and its result tells why not.
  if (profiles.CanDeleteProfile(row) &&
      !AskBeforeReplacing(pm_.GetPaintWindow(), texts_.messages, Replacing::ProfileDelete,
                          {Utf8ToUtf16(profiles.Profiles()[static_cast<size_t>(row)].displayName)})) {
    return;
  }
  const ProfileOpResult deleted = profiles.DeleteProfile(row);
  TellProfileChange(deleted);
  if (deleted.status == ProfileOpStatus::Applied || deleted.status == ProfileOpStatus::BadIndex) return;
  panel_.FillProfileList();
  // Rows below the deleted one move up: with row 3 selected, deleting row 1 selects row 2, while
  // deleting row 4 leaves row 3.
  if (selected >= 0) panel_.SelectProfileRow(row < selected ? selected - 1 : selected);
}

void KeyboardPage::StartRename(CControlUI* button) {
  const int row = ProfileRowOf(button);
  auto* list = ControlCast<CListUI>(Find(kb_set::kProfileList));
  auto* edit = ControlCast<CEditUI>(Find(kRenameEdit));
  const auto& profiles = controller_.Profiles().Profiles();
  // Everything is checked before the edit is touched, so a failed start leaves no half-placed edit
  // behind.
  if (row < 0 || list == nullptr || edit == nullptr || row >= static_cast<int>(profiles.size())) return;
  renameRow_ = row;
  edit->SetEnabled(true);
  const RECT rowRect = list->GetItemAt(row)->GetPos();
  const RECT parent = edit->GetParent() != nullptr ? edit->GetParent()->GetPos() : RECT{};
  // One edit serves all rows and is laid over the row's name, relative to the edit's parent. A row
  // at left 110, top 240, bottom 280 in a parent at 100, 200 gives 14, 42, 340, 78.
  const RECT name{rowRect.left - parent.left + 4, rowRect.top - parent.top + 2,
                  rowRect.left - parent.left + 330, rowRect.bottom - parent.top - 2};
  edit->SetAttribute(u"pos", RectToText(name));
  edit->SetText(CDuiString::FromUtf8(profiles[static_cast<size_t>(row)].displayName));
  const DWORD colour = edit->GetNativeEditBkColor() - 0x10000;
  edit->SetNativeEditBkColor(colour);
  edit->SetBkColor(colour);
  edit->SetFocus();
  edit->SetSelAll();
  // From here on Return or the loss of focus in the edit ends the rename and takes the name.
  renameMode_ = true;
}

void KeyboardPage::EndRename(bool take) {
  // Cleared first: disabling the edit below can make it lose the focus, and that notification must
  // not end the rename a second time.
  renameMode_ = false;
  auto* edit = ControlCast<CEditUI>(Find(kRenameEdit));
  if (take && edit != nullptr && renameRow_ >= 0) {
    const std::string name = Trim(edit->GetText().ToUtf8());
    const ProfileOpResult renamed = controller_.Profiles().RenameProfile(renameRow_, name);
    TellProfileChange(renamed);
    if (renamed.ok()) {
      auto* list = ControlCast<CListUI>(Find(kb_set::kProfileList));
      if (list != nullptr && renameRow_ < list->GetCount()) {
        // The row's label is changed in place; the list is not filled again, so its selection
        // stays.
        if (CControlUI* label =
                pm_.FindSubControlByName(list->GetItemAt(renameRow_), kb_set::kProfileRowName))
          label->SetText(CDuiString::FromUtf8(name));
      }
      // The slot options show profile names too, and the renamed profile may be in one of them.
      controller_.ShowSlotProfileNames();
    }
  }
  // Done whether or not the name was taken: the edit is disabled and shrunk to nothing until the
  // next rename.
  if (edit != nullptr) {
    edit->SetEnabled(false);
    edit->SetAttribute(u"pos", u"0,0,0,0");
  }
}

// ---- the key matrix ------------------------------------------------

void KeyboardPage::ImportMatrix() {
  // Each step below can stop the import, and up to the write the stored matrix is as it was. The
  // order is check, question, backup, stamp, write, reload, apply.
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.filterText = Utf16ToUtf8(texts_.messages.Text(u"FilesMatrix", u"Key matrix"));
  request.pattern = "*.ini";
  request.defaultExtension = "ini";
  const std::filesystem::path chosen = ShowFileDialog(pm_.GetPaintWindow(), request);
  if (chosen.empty()) return;
  const std::filesystem::path& folder = controller_.DataFolder();
  const std::filesystem::path matrix = ResolvePathIgnoringCase(folder, kb_file::kMatrix);
  // Only a matrix placing every key the current one places replaces it: a file for another
  // keyboard, or one cut short, would leave keys without a place and so without a function.
  const std::optional<KeyMatrix> chosenMatrix = ReadKeyMatrix(chosen, controller_.Model().extKeys);
  // An unreadable file and one that leaves out keys are refused alike; the log tells them apart.
  if (!chosenMatrix || !chosenMatrix->Places(controller_.Model().PlacedKeys())) {
    LogWarning("key matrix import: " + chosen.string() +
               (chosenMatrix ? " does not place every key of this keyboard" : " places no key of this keyboard"));
    menu_.ShowImportError();
    return;
  }
  // Asked after the check, so the user is not asked to confirm a file that would be refused
  // anyway.
  if (!AskBeforeReplacing(pm_.GetPaintWindow(), texts_.messages, Replacing::KeyMatrixImport,
                          {Utf8ToUtf16(chosen.filename().string())})) {
    return;
  }
  // The matrix as it was is kept beside it, never over an earlier backup (the first one is
  // the matrix the keyboard came with).
  std::string current;
  // If there is no matrix to read, there is nothing to keep and the import goes on. If there is
  // one but the backup fails, the import stops.
  if (ReadWholeFile(matrix, current)) {
    if (const BackupResult kept =
            WriteBackupFile(ResolvePathIgnoringCase(folder, kb_file::kMatrixBackup), current);
        !kept) {
      LogWarning("key matrix import: " + kept.error + "; the matrix is not replaced");
      menu_.ShowImportError();
      return;
    }
  }
  // The slot's stamp is cleared before the matrix is replaced: stopped between the two, the
  // next start finds the old matrix and writes it whole, never the new matrix with a stamp
  // that says the keyboard holds it already.
  if (!controller_.Profiles().StoreStamps({KeyboardProfiles::SlotStamp{Slot(), 0}})) {
    LogWarning("key matrix import: the stamp could not be written to " + controller_.FeatureFile().string());
    menu_.ShowImportError();
    return;
  }
  // What was checked is stored, every place named.
  if (const WriteResult written = WriteFileAtomic(matrix, chosenMatrix->Text()); !written) {
    LogWarning("key matrix import: " + written.error);
    menu_.ShowImportError();
    return;
  }
  KeyboardConfigModel& model = controller_.Model();
  // Read back from the stored file, so that the model holds what the next start will find; the key
  // positions are worked out from it before the apply uses them.
  model.LoadKBMatrixIni(folder);
  model.UpdateKeyMatrixPos(false);
  model.UpdateKeyMatrixPos(true);
  // The keyboard no longer holds what the slot means: the full apply writes it whole.
  controller_.StartApply(true);
}

// ---- the tip --------------------------------------------------------

void KeyboardPage::ShowTip(CControlUI* button) {
  KeyMap* map = SlotMap();
  std::string key = button->GetName().ToUtf8();
  // Scroll keys are held in the map with the slot number at the end of the name.
  if (Contains(button->GetName(), kScrollPrefix)) key += std::to_string(Slot());
  const auto it = map != nullptr ? map->find(key) : KeyMap::iterator();
  const std::string text =
      map == nullptr || it == map->end() ? std::string(kUnknownKeyName) : ShownFunction(it->second);
  CWindowWnd* window = pm_.GetWindow();
  if (window == nullptr) return;
  // The page makes a tip of its own just once, and only if it was given no shared one.
  if (sharedTip_ == nullptr && !tip_) {
    tip_ = std::make_unique<CPopTipWnd>();
    if (tip_->CreateHidden(pm_.GetPaintWindow()) == nullptr) {
      tip_.reset();
      return;
    }
  }
  CPopTipWnd* tip = TipWindow();
  tip->SetTipText(CDuiString::FromUtf8(text));
  const RECT rc = button->GetPos();
  const POINT top = window->ClientToScreen(POINT{(rc.left + rc.right) / 2, rc.top});
  // The width grows by 8 for each UTF-16 unit, so accented letters are not counted by their UTF-8
  // bytes. "VolUp" gives 5 * 8 + 28 = 68; three characters would give 52 and are raised to 60,
  // forty would give 348 and are cut to 320.
  const int width = std::clamp(static_cast<int>(Utf8ToUtf16(text).size()) * 8 + 28, 60, 320);
  const int height = 36;
  // Centred over the key, with its lower edge at the key's top.
  tip->MoveWindow(top.x - width / 2, top.y - height, width, height);
  // The second argument keeps the focus where it is; taking it would end a rename in progress.
  tip->ShowWindow(true, false);
}

void KeyboardPage::HideTip() {
  // The tip is hidden and kept for the next key. Its window is tested because it may already have
  // been destroyed.
  if (CPopTipWnd* tip = TipWindow(); tip != nullptr && IsWindow(tip->GetHWND()))
    tip->ShowWindow(false, false);
}

}  // namespace zorv
