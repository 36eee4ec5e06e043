// The shipped language files res/Language/<id>.ini: every one reads whole through the
// program's reader within its limits, keeps the placeholders of the English texts and names
// a font face that draws its texts. A text that only lan_en.ini has so far is no fault (it
// shows in English until it is translated): such texts are listed as warnings.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/TextHelpers.h"
#include "ui/LanguageTexts.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceRoot = ZORV_SOURCE_DIR;
const fs::path kLanguageFolder = kSourceRoot / "res" / "Language";

// Sections of key=text entries (the window name and font face are single values).
const std::vector<std::string> kTextSections = {"PublicLedUI", "OthersUI",      "MacroUI",    "MacroPopUI",
                                                "MouseUI",     "KeyboardPopUI", "KeyboardUI", "Mouse",
                                                "Keyboard",    "Macro",         "KeyNames",   "Messages",
                                                "Controls"};

struct RawEntry {
  std::string key;
  std::string text;
};

// The file as written: sections in order, each with its key=text lines (blanks around key
// and text cut, as every INI reader does), so that what the reader gives can be compared.
struct RawFile {
  std::vector<std::pair<std::string, std::vector<RawEntry>>> sections;

  const std::vector<RawEntry>* Section(const std::string& name) const {
    for (const auto& [section, entries] : sections) {
      if (EqualsIgnoreAsciiCase(section, name)) return &entries;
    }
    return nullptr;
  }
};

std::string TrimBlanks(const std::string& s) {
  const size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

RawFile ReadRaw(const fs::path& file) {
  RawFile raw;
  std::string bytes = test::ReadFileBytes(file);
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = TrimBlanks(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      raw.sections.push_back({line.substr(1, line.size() - 2), {}});
    } else if (!raw.sections.empty()) {
      const size_t eq = line.find('=');
      if (eq == std::string::npos) {
        raw.sections.back().second.push_back({"", line});
      } else {
        raw.sections.back().second.push_back(
            {TrimBlanks(line.substr(0, eq)), TrimBlanks(line.substr(eq + 1))});
      }
    }
  }
  return raw;
}

std::vector<std::string> LanguageIds() {
  std::vector<std::string> ids;
  for (int i = 0; i < kLanguageCount; ++i) ids.push_back(LanguageIndexToId(i));
  return ids;
}

fs::path FileOf(const std::string& id) { return kLanguageFolder / (id + ".ini"); }

// What a translation must keep of its English text: the printf conversions in their order
// (the arguments come in that order), and, in any order, escapes such as \n, {name} fields
// and <tags>.
std::vector<std::string> Markers(const std::string& text) {
  static const std::regex printf(
      R"(%(\d+\$)?[-+ #0']*(\d+|\*)?(\.(\d+|\*))?(hh|h|ll|l|L|z|j|t|I64|I32|I)?[diouxXeEfFgGaAcspSn%])");
  static const std::regex other(R"(\\[nrt\\]|\{[^{}]*\}|<[^<>]+>)");
  std::vector<std::string> markers;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), printf); it != std::sregex_iterator(); ++it) {
    markers.push_back(it->str());
  }
  std::vector<std::string> rest;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), other); it != std::sregex_iterator(); ++it) {
    rest.push_back(it->str());
  }
  std::sort(rest.begin(), rest.end());
  markers.insert(markers.end(), rest.begin(), rest.end());
  return markers;
}

std::string Join(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& s : items) joined += (joined.empty() ? "" : " ") + s;
  return joined.empty() ? "none" : joined;
}

TEST(LanguageFiles, PlaceholderCheckSeesConversionsEscapesFieldsAndTags) {
  struct Case {
    const char* text;
    std::vector<std::string> markers;
  };
  const Case cases[] = {
      {"Plain text, 100 percent.", {}},
      {"%d of %s", {"%d", "%s"}},
      {"Key 0x%02X at %-3d: 50%%", {"%02X", "%-3d", "%%"}},
      {"Slot %lu\\nnext", {"%lu", "\\n"}},
      {"<b>{name}</b> %s", {"%s", "</b>", "<b>", "{name}"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Markers(c.text), c.markers) << c.text;
}

TEST(LanguageFiles, EveryLanguageHasItsFileWithTitleAndFontFace) {
  for (const std::string& id : LanguageIds()) {
    const fs::path file = FileOf(id);
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    const LanguageTexts texts = LoadLanguageTexts(file);
    EXPECT_FALSE(texts.windowName.empty()) << id << ".ini: [WindowName] WindowName is empty";
    EXPECT_FALSE(texts.fontName.empty()) << id << ".ini: [FontName] FontName is empty";
  }
}

// Every entry reaches the program as written: no section ends early at the reader's size,
// no entry is cut, no text loses quotes or blanks, and no key is shadowed by an earlier one.
TEST(LanguageFiles, EveryEntryReadsWholeWithinTheReaderLimits) {
  for (const std::string& id : LanguageIds()) {
    const fs::path file = FileOf(id);
    const RawFile raw = ReadRaw(file);
    for (const std::string& section : kTextSections) {
      const std::vector<RawEntry>* entries = raw.Section(section);
      if (entries == nullptr) continue;
      const std::string where = id + ".ini [" + section + "]";
      size_t sectionChars = 0;
      std::set<std::string> keys;
      for (const RawEntry& e : *entries) {
        const size_t chars = Utf8ToUtf16(e.key + "=" + e.text).size();
        sectionChars += chars + 1;
        EXPECT_LT(chars, kLanguageEntryChars) << where << " " << e.key << ": an entry of " << chars
                                              << " characters; the reader takes " << kLanguageEntryChars - 1;
        EXPECT_TRUE(keys.insert(AsciiLower(e.key)).second)
            << where << " " << e.key << ": the key is there twice; only the first is read";
      }
      EXPECT_LT(sectionChars, kLanguageSectionChars)
          << where << ": " << sectionChars << " characters of entries; the reader takes "
          << kLanguageSectionChars - 1;
      const TextTable table = ReadIniSection(section, file);
      EXPECT_EQ(table.entries.size(), entries->size()) << where << ": the reader stops early";
      for (size_t i = 0; i < std::min(table.entries.size(), entries->size()); ++i) {
        const RawEntry& e = (*entries)[i];
        EXPECT_EQ(Utf16ToUtf8(table.entries[i].key), e.key) << where << " entry " << i;
        EXPECT_EQ(Utf16ToUtf8(table.entries[i].text), e.text)
            << where << " " << e.key << ": read differently";
      }
    }
  }
}

// Width entries: "control=type,width" for a control the skins have.
TEST(LanguageFiles, ControlWidthsNameSkinControlsWithAUsableType) {
  std::set<std::string> skinNames;
  const std::regex nameAttribute(R"re(name="([^"]+)")re");
  for (const char* set : {"SkinDark", "SkinLight"}) {
    for (const auto& f : fs::recursive_directory_iterator(kSourceRoot / "res" / set)) {
      if (f.path().extension() != ".xml") continue;
      const std::string xml = test::ReadFileBytes(f.path());
      for (auto it = std::sregex_iterator(xml.begin(), xml.end(), nameAttribute);
           it != std::sregex_iterator(); ++it) {
        skinNames.insert((*it)[1].str());
      }
    }
  }
  const std::regex value(R"((option|button|edit|label),(\d+))", std::regex::icase);
  for (const std::string& id : LanguageIds()) {
    const RawFile raw = ReadRaw(FileOf(id));
    const std::vector<RawEntry>* controls = raw.Section("Controls");
    if (controls == nullptr) continue;
    for (const RawEntry& e : *controls) {
      EXPECT_TRUE(std::regex_match(e.text, value)) << id << ".ini [Controls] " << e.key << "=" << e.text;
      EXPECT_TRUE(skinNames.count(e.key))
          << id << ".ini [Controls] " << e.key << ": no skin control of that name";
    }
  }
}

// Each translation keeps the placeholders of its English text. A key that lan_en.ini has and
// a language lacks shows in English (the language's tables are completed from lan_en.ini),
// so it is listed, not failed; so is a key that lan_en.ini no longer has.
TEST(LanguageFiles, TranslationsKeepTheEnglishPlaceholders) {
  const RawFile english = ReadRaw(FileOf("lan_en"));
  std::vector<std::string> warnings;
  for (const std::string& id : LanguageIds()) {
    if (id == "lan_en") continue;
    const RawFile raw = ReadRaw(FileOf(id));
    for (const std::string& section : kTextSections) {
      if (section == "Controls") continue;
      const std::vector<RawEntry>* englishEntries = english.Section(section);
      const std::vector<RawEntry>* entries = raw.Section(section);
      std::map<std::string, const RawEntry*> translated;
      if (entries != nullptr) {
        for (const RawEntry& e : *entries) translated.emplace(AsciiLower(e.key), &e);
      }
      std::set<std::string> englishKeys;
      for (const RawEntry& en : englishEntries != nullptr ? *englishEntries : std::vector<RawEntry>{}) {
        englishKeys.insert(AsciiLower(en.key));
        const auto found = translated.find(AsciiLower(en.key));
        if (found == translated.end()) {
          warnings.push_back(id + ".ini [" + section + "] " + en.key + ": not translated yet");
          continue;
        }
        EXPECT_EQ(Markers(found->second->text), Markers(en.text))
            << id << ".ini [" << section << "] " << en.key << ": placeholders "
            << Join(Markers(found->second->text)) << ", English has " << Join(Markers(en.text));
      }
      for (const auto& [key, entry] : translated) {
        if (!englishKeys.count(key)) {
          warnings.push_back(id + ".ini [" + section + "] " + entry->key + ": not in lan_en.ini");
        }
      }
    }
    // At run time the English file fills in what the language lacks.
    const LanguageTexts texts = LoadLanguageTexts(FileOf(id), FileOf("lan_en"));
    const std::vector<RawEntry>* englishMacro = english.Section("Macro");
    for (const RawEntry& en : englishMacro != nullptr ? *englishMacro : std::vector<RawEntry>{}) {
      EXPECT_NE(texts.macro.Find(Utf8ToUtf16(en.key)), nullptr) << id << ".ini [Macro] " << en.key;
    }
  }
  if (!warnings.empty()) {
    std::cout << "[ WARNING  ] " << warnings.size() << " language texts show in English:\n";
    for (const std::string& w : warnings) std::cout << "[ WARNING  ]   " << w << "\n";
    ::testing::Test::RecordProperty("EnglishOnlyTexts", static_cast<int>(warnings.size()));
  }
}

// The face a language names is installed (scripts/setup brings the Noto families) and draws
// every character of its texts, alone or with the English face beside it, so that no text
// shows boxes.
TEST(LanguageFiles, EachFontFaceDrawsItsTexts) {
  const RawFile english = ReadRaw(FileOf("lan_en"));
  const std::vector<RawEntry>* englishFont = english.Section("FontName");
  ASSERT_TRUE(englishFont != nullptr && !englishFont->empty());
  const QString englishFace = QString::fromStdString(englishFont->front().text);
  const QStringList families = QFontDatabase::families();
  const QRawFont englishRaw = QRawFont::fromFont(QFont(englishFace));
  for (const std::string& id : LanguageIds()) {
    const RawFile raw = ReadRaw(FileOf(id));
    const std::vector<RawEntry>* font = raw.Section("FontName");
    ASSERT_TRUE(font != nullptr && !font->empty()) << id;
    const QString face = QString::fromStdString(font->front().text);
    ASSERT_TRUE(families.contains(face))
        << id << ".ini: font face " << font->front().text << " is not installed";
    const QRawFont faceRaw = QRawFont::fromFont(QFont(face));
    for (const auto& [section, entries] : raw.sections) {
      if (section == "FontName" || section == "Controls") continue;
      for (const RawEntry& e : entries) {
        for (const char32_t c : QString::fromStdString(e.text).toUcs4()) {
          if (c <= 0x20 || (c >= 0x200B && c <= 0x200F)) continue;
          EXPECT_TRUE(faceRaw.supportsCharacter(c) || englishRaw.supportsCharacter(c))
              << id << ".ini [" << section << "] " << e.key << ": character U+" << std::hex << std::uppercase
              << static_cast<unsigned>(c) << std::dec << " is drawn by neither " << font->front().text
              << " nor " << englishFont->front().text;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zorv
