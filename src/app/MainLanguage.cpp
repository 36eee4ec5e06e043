// Languages, the font table and the control texts of the main window.
//
// The font table res/Language/ExFont.json lists font files the program brings along for
// scripts the desktop may lack; they are made available to the program's own drawing at
// window set-up and removed again at exit.

#include "app/MainWindow.h"
#include "ui/FontTable.h"
#include "platform/FontInstall.h"
#include "platform/Log.h"
#include "platform/TextHelpers.h"

namespace zorv {

void CZorvMainWnd::ApplyLanguage(int index) {
  languageFilePath_ = LanguageFilePath(programFolder_, index);
  // Texts a language file does not have yet show in English. A [Keyboard] text the new
  // language lacks altogether (its file is gone) keeps the one it had.
  LanguageTexts texts = LoadLanguageTexts(languageFilePath_, LanguageFilePath(programFolder_, kLanguageEnglish));
  AddMissingEntries(texts.keyboard, texts_.keyboard);
  texts_ = std::move(texts);
  // Without a language file the window keeps its title, as every control keeps its skin text.
  if (!texts_.windowName.empty()) SetWindowText(CDuiString(texts_.windowName));
  tray_.CreateTrayIcon(CDuiString(texts_.windowName));
  pages_.TakeTexts(texts_);
  home_.missingText = texts_.messages.Text(u"HomeLayoutMissing", kHomeLayoutMissingText);
  home_.caption = texts_.othersUI.Text(u"Tip", u"Tip");
  ReloadTexts();
  FitControlsToLanguage(nullptr);
  SetFontFace(m_pm, texts_.fontName);
}

void CZorvMainWnd::FitControlsToLanguage(CControlUI* within) {
  ApplyControlWidths(m_pm, texts_.controls, within);
  // Two rows of the pages keep the place they have now, whatever the new widths do to
  // their neighbours.
  for (const char16_t* name : {u"HLayout_Edit_Time", u"bindkey_num_layout"}) {
    if (CControlUI* c = m_pm.FindControl(name); c != nullptr && IsWithin(c, within)) {
      const RECT rc = c->GetRelativePos();
      c->SetFloat(true);
      c->SetFixedXY({rc.left, rc.top});
      c->SetFixedWidth(rc.Width());
      c->SetFixedHeight(rc.Height());
    }
  }
}

std::optional<CDuiString> CZorvMainWnd::QueryControlText(const CDuiString& key,
                                                         const CDuiString& /*controlClass*/) {
  if (std::optional<std::u16string> text = texts_.ControlText(key.str())) return CDuiString(std::move(*text));
  return std::nullopt;
}

void CZorvMainWnd::LoadExFont(const std::filesystem::path& file) {
  FontTable table = ReadFontTable(file, programFolder_);
  // The fonts read before a damaged entry are still installed.
  if (!table.error.empty()) LogWarning(file.string() + ": " + table.error);
  fontTable_.merge(table.fonts);
  for (const auto& [face, path] : fontTable_) {
    const int id = AddFontFile(path);
    if (id < 0) {
      LogWarning("font " + Utf16ToUtf8(face) + ": " + path.string() + " cannot be used");
      continue;
    }
    installedFonts_.emplace(face, id);
  }
}

void CZorvMainWnd::RemoveFonts() {
  for (const auto& [face, id] : installedFonts_) {
    if (!RemoveFontFile(id)) LogWarning("font " + Utf16ToUtf8(face) + " could not be removed");
  }
  installedFonts_.clear();
}

}  // namespace zorv
