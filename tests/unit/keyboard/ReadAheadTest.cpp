// Configuration documents parsed on worker threads ahead of their reader: what the reader
// makes of a file is what it would make of it without the workers, whatever happened to the
// file after a worker read it. Run under ThreadSanitizer with the other concurrency tests.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KeyboardFixture.h"
#include "TempDir.h"
#include "deviceconfig/ConfigJson.h"
#include "deviceconfig/ConfigJsonAhead.h"
#include "keyboard/KeyboardProfiles.h"

namespace zorv {
namespace {

using configjson::ConfigJsonAhead;
using test::KeyboardFolder;
using test::TempDir;
using test::WriteFileBytes;
using Status = ConfigFileRead::Status;

// Every field of a read but the folder it was made in.
void ExpectSameRead(const ConfigFileRead& got, const ConfigFileRead& want) {
  EXPECT_EQ(got.status, want.status);
  EXPECT_EQ(got.problems, want.problems);
  EXPECT_EQ(got.file.filename(), want.file.filename());
  EXPECT_EQ(got.keptCopy.filename(), want.keptCopy.filename());
  EXPECT_EQ(got.keepError, want.keepError);
}

TEST(ConfigJsonAhead, AParseIsTakenOnlyForTheBytesTheReaderReads) {
  const std::string doc1 = R"({"KBconfig": {"KBmain": {"ver": 1}}})";
  const std::string doc2 = R"({"KBconfig": {"KBmain": {"ver": 2}}})";
  const std::string broken = R"({"KBconfig": {"KBmain": )";
  using Change = std::function<void(const std::filesystem::path&)>;
  const auto write = [](std::string bytes) -> Change {
    return [bytes](const std::filesystem::path& file) { WriteFileBytes(file, bytes); };
  };
  const Change none = [](const std::filesystem::path&) {};
  const Change remove = [](const std::filesystem::path& file) { std::filesystem::remove(file); };
  const Change folder = [](const std::filesystem::path& file) {
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
  };
  struct Case {
    const char* name;
    std::optional<std::string> atTheParse;  // nothing: no file while the worker reads
    Change after;                           // what happens to the file before the reader reads it
    Status status;
  };
  const Case cases[] = {
      {"unchanged", doc1, none, Status::Loaded},
      {"rewritten", doc1, write(doc2), Status::Loaded},
      {"damaged", doc1, write(broken), Status::NotJson},
      {"mended", broken, write(doc1), Status::Loaded},
      {"damaged throughout", broken, none, Status::NotJson},
      {"not an object", "[1, 2]", none, Status::NotJson},
      {"empty", "", none, Status::NotJson},
      {"removed", doc1, remove, Status::NoFile},
      {"a folder in its place", doc1, folder, Status::Unreadable},
      {"written after the parse", std::nullopt, write(doc2), Status::Loaded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same file and the same change in two folders: read with and without the workers.
    TempDir withWorkers;
    TempDir plain;
    const std::filesystem::path file = withWorkers / "KBConfig.json";
    const std::filesystem::path plainFile = plain / "KBConfig.json";
    if (c.atTheParse) {
      WriteFileBytes(file, *c.atTheParse);
      WriteFileBytes(plainFile, *c.atTheParse);
    }
    ConfigJsonAhead ahead({file});
    ahead.Wait();
    c.after(file);
    c.after(plainFile);

    nlohmann::json document;
    ConfigFileRead read;
    const bool opened = configjson::OpenConfigJson(file, document, read, &ahead);
    nlohmann::json plainDocument;
    ConfigFileRead plainRead;
    const bool plainOpened = configjson::OpenConfigJson(plainFile, plainDocument, plainRead);
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(opened, plainOpened);
    EXPECT_EQ(document, plainDocument);
    ExpectSameRead(read, plainRead);
  }
}

// More files than workers, taken in any order (a keyboard with many profiles): each take is
// the parse of its own file, and a set destroyed before its files were taken leaves them.
TEST(ConfigJsonAhead, EveryFileIsParsedWhateverTheNumberOfWorkers) {
  TempDir folder;
  std::vector<std::filesystem::path> files;
  for (size_t i = 0; i < 3 * ConfigJsonAhead::kWorkers; ++i) {
    files.push_back(folder / ("Profile" + std::to_string(i) + ".json"));
    WriteFileBytes(files.back(), "{\"n\": " + std::to_string(i) + "}");
  }
  {
    ConfigJsonAhead ahead(files);
    for (size_t i = files.size(); i-- > 0;) {
      const std::optional<configjson::ParsedJson> parsed =
          ahead.Take(files[i], "{\"n\": " + std::to_string(i) + "}");
      ASSERT_TRUE(parsed) << i;
      EXPECT_EQ(parsed->document, nlohmann::json({{"n", i}}));
      EXPECT_FALSE(ahead.Take(files[i], "{\"n\": " + std::to_string(i) + "}")) << "taken twice";
    }
  }
  ConfigJsonAhead untaken(files);
}

// The keyboard's load with its documents parsed ahead (as the page's opening starts them)
// and its files damaged, removed or rewritten after the parse: the model and the report,
// in order, are those of a load that parses each document where it reads it.
TEST(KeyboardReadAhead, ALoadAfterTheFilesChangedIsThatOfTheFilesAsTheyAreNow) {
  struct Case {
    const char* name;
    std::function<void(const KeyboardFolder&)> change;
  };
  const Case cases[] = {
      {"nothing changes", [](const KeyboardFolder&) {}},
      {"a profile is damaged", [](const KeyboardFolder& f) { f.Write("Profile1.json", "{ broken"); }},
      {"a key of the stored configuration changes",
       [](const KeyboardFolder& f) {
         nlohmann::json config = f.ReadJson("KBConfig.json");
         config["KBconfig"]["KBKey"]["btn_KBKey_A"][0] = 77;
         f.WriteJson("KBConfig.json", config);
       }},
      {"the factory copy goes and the stored configuration is no object",
       [](const KeyboardFolder& f) {
         f.Remove("ResetKBConfig.json");
         f.Write("KBConfig.json", "[1, 2]");
       }},
      {"a profile is added and the first is damaged",
       [](const KeyboardFolder& f) {
         f.Write("Profile2.json", f.Read("Profile1.json"));
         f.Write("DeviceFeature.ini", "[AddProfile]\nProfileNum=3\nProfile2=Third\nApplyProfile0=Profile2\n"
                                      "ApplyProfile1=Profile1\nCurProfile=0\n");
         f.Write("Profile0.json", "{\"KBconfig\": 5}");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardFolder withWorkers;
    KeyboardFolder plain;
    std::unique_ptr<ConfigJsonAhead> ahead = KeyboardProfiles::ReadAhead(withWorkers.path());
    ahead->Wait();
    c.change(withWorkers);
    c.change(plain);

    KeyboardConfigModel model;
    KeyboardProfiles profiles{model};
    const KeyboardLoadReport report = profiles.LoadProfiles(withWorkers.path(), true, std::move(ahead));
    KeyboardConfigModel plainModel;
    KeyboardProfiles plainProfiles{plainModel};
    const KeyboardLoadReport plainReport =
        plainProfiles.LoadProfiles(plain.path(), true, std::make_unique<ConfigJsonAhead>());

    ASSERT_EQ(report.files.size(), plainReport.files.size());
    for (size_t i = 0; i < report.files.size(); ++i) ExpectSameRead(report.files[i], plainReport.files[i]);
    std::vector<std::string> notes = report.notes;
    for (std::string& note : notes) {
      for (size_t at; (at = note.find(withWorkers.path().string())) != std::string::npos;)
        note.replace(at, withWorkers.path().string().size(), plain.path().string());
    }
    EXPECT_EQ(notes, plainReport.notes);
    EXPECT_EQ(model.slotMaps, plainModel.slotMaps);
    EXPECT_EQ(model.defaultMaps, plainModel.defaultMaps);
    EXPECT_EQ(model.slotLedSets, plainModel.slotLedSets);
    EXPECT_EQ(model.defaultLedSets, plainModel.defaultLedSets);
    EXPECT_EQ(model.currentSlot, plainModel.currentSlot);
    ASSERT_EQ(profiles.ProfileCount(), plainProfiles.ProfileCount());
    for (int p = 0; p < profiles.ProfileCount(); ++p) {
      const ProfileRecord& got = profiles.Profiles()[static_cast<size_t>(p)];
      const ProfileRecord& want = plainProfiles.Profiles()[static_cast<size_t>(p)];
      EXPECT_EQ(got.displayName, want.displayName);
      EXPECT_EQ(got.keys, want.keys);
      EXPECT_EQ(got.lighting, want.lighting);
      EXPECT_EQ(got.slot, want.slot);
    }
  }
}

}  // namespace
}  // namespace zorv
