// Where the program's files are: the shipped tree, read only once installed, and the user's
// folders under the XDG base directories that the shipped files fill at the first start.

#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  // Records the value found before changing it, with nullopt for a variable that was not set, so
  // that it can be unset again and not left empty. The name is kept as a pointer and must outlive
  // this object, as string literals do.
  void Set(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    Put(name, value);
  }
  ~ScopedEnvironment() {
    // Newest first, so that a name set twice ends with its oldest value: with HOME a, then set to
    // b and to c, the saved values are a and b, and going backwards puts back b and then a.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Put(it->first, it->second);
  }

 private:
  // An empty string sets the variable to empty, while nullopt removes it; the XDG cases below need
  // the first.
  static void Put(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(ProgramFolders, EachFileBelongsToTheRootOfWhatItIs) {
  // Neither folder nor extension decides alone: PopColor.ini and DeviceFeature.ini share a folder
  // but go to Config and Data, and Ndevice.json and Ndevice.zip go to Cache and Shipped. The last
  // row has a ".." in it and must give the same root as the plain path.
  const struct {
    const char* path;
    FileRoot root;
  } cases[] = {
      {"res/Set.ini", FileRoot::Config},
      {"res/KeyboardVesk/KeyboardA/Config/PopColor.ini", FileRoot::Config},
      {"res/MouseVesk/MouseA/Config/PopColor.ini", FileRoot::Config},
      {"res/KeyboardVesk/KeyboardA/Config/KBConfig.json", FileRoot::Data},
      {"res/KeyboardVesk/KeyboardA/Config/Profile1.json", FileRoot::Data},
      {"res/KeyboardVesk/KeyboardA/Config/KBConfig_back.json", FileRoot::Data},
      {"res/MouseVesk/MouseA/Config/MouseConfig.json", FileRoot::Data},
      {"res/MacroVesk/MacroData/macroConfig.json", FileRoot::Data},
      {"res/MacroVesk/MacroData/macroConfig.json.bak", FileRoot::Data},
      {"res/KeyboardVesk/KeyboardA/Config/DeviceFeature.ini", FileRoot::Data},
      {"res/MouseVesk/MouseA/Config/DeviceFeature.ini", FileRoot::Data},
      // What the user never changes is the installation's, so that an upgrade reaches it.
      {"res/KeyboardVesk/KeyboardA/Config/ResetKBConfig.json", FileRoot::Shipped},
      {"res/KeyboardVesk/KeyboardA/Config/extkeys.json", FileRoot::Shipped},
      {"res/MouseVesk/MouseA/Config/ResetMouseConfig.json", FileRoot::Shipped},
      {"res/MacroVesk/MacroDataReset/macroConfigReset.json", FileRoot::Shipped},
      {"res/Home/Icons/Ndevice.json", FileRoot::Cache},
      {"res/Home/Icons/Ndevice.extracted", FileRoot::Cache},
      {"res/file_error.txt", FileRoot::Cache},
      {"res/Home/Icons/Ndevice.zip", FileRoot::Shipped},
      {"res/Home/zorv.png", FileRoot::Shipped},
      {"res/MouseVesk/mouseled/MouseLed1.png", FileRoot::Shipped},
      {"res/SkinDark/KeyboardVesk/KeyboardA/Position/KBKey.json", FileRoot::Shipped},
      {"res/Language/lan_en.ini", FileRoot::Shipped},
      {"res/udev/70-zorv.rules", FileRoot::Shipped},
      {"Version/LocalVersion.json", FileRoot::Shipped},
      {"Version/SeverVersion.json", FileRoot::Cache},
      {"res/../res/Set.ini", FileRoot::Config},
  };
  for (const auto& c : cases) EXPECT_EQ(RootOfFile(c.path), c.root) << c.path;
}

TEST(ProgramFolders, ARunnableTreeTheUserCanWriteIsPortableAnInstallationUsesTheXdgFolders) {
  TempDir dir;
  ScopedEnvironment env;
  env.Set("HOME", (dir / "home").string());
  env.Set("XDG_CONFIG_HOME", (dir / "xdg-config").string());
  env.Set("XDG_DATA_HOME", std::string());       // empty: unset
  env.Set("XDG_CACHE_HOME", std::string("rel"));  // not absolute: unset

  // A folder with its own res is taken as a runnable tree; as this user can write there, the
  // program's files and the user's stay together.
  fs::create_directories(dir / "tree/res");
  const ProgramFolders tree = LocateProgramFolders(dir / "tree");
  EXPECT_TRUE(tree.portable());
  EXPECT_EQ(tree.shipped, dir / "tree");

  // No res stands in usr/bin, so the shipped files are found in the neighbouring share/zorv.
  fs::create_directories(dir / "usr/bin");
  fs::create_directories(dir / "usr/share/zorv/res");
  const ProgramFolders installed = LocateProgramFolders(dir / "usr/bin");
  EXPECT_FALSE(installed.portable());
  EXPECT_EQ(installed.shipped, dir / "usr/share/zorv");
  EXPECT_EQ(installed.user.config, dir / "xdg-config/zorv");
  // Data and cache fall back to their defaults below HOME because their variables are empty or
  // relative; config above follows its variable, which is absolute.
  EXPECT_EQ(installed.user.data, dir / "home/.local/share/zorv");
  EXPECT_EQ(installed.user.cache, dir / "home/.cache/zorv");

  // A runnable tree this user cannot write keeps the user's files in the user's folders
  // (root writes anywhere: nothing to see then).
  if (geteuid() != 0) {
    // Without the write right on res the tree still supplies the shipped files, but it no longer
    // counts as a place for the user's, which move to the XDG folders.
    chmod((dir / "tree/res").c_str(), 0555);
    const ProgramFolders readOnly = LocateProgramFolders(dir / "tree");
    chmod((dir / "tree/res").c_str(), 0755);
    EXPECT_EQ(readOnly.shipped, dir / "tree");
    EXPECT_EQ(readOnly.user.config, dir / "xdg-config/zorv");
  }
}

// Lays out an installation in share and names three user roots beside it without creating them, so
// the first FillUserFolders in a test meets the state of a first start. A shipped file's content
// is "shipped " and its own path, which lets a copy be traced back to its source.
class FillUserFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Twelve files, of which seven belong to the user: Set.ini and PopColor.ini under config, the
    // five device and macro files under data. The other five are to stay in the installation.
    for (const char* file : {"res/Set.ini", "res/KeyboardVesk/KeyboardA/Config/KBConfig.json",
                             "res/KeyboardVesk/KeyboardA/Config/Profile0.json",
                             "res/KeyboardVesk/KeyboardA/Config/Profile1.json",
                             "res/KeyboardVesk/KeyboardA/Config/PopColor.ini",
                             "res/MouseVesk/MouseA/Config/MouseConfig.json", "res/MouseVesk/mouseled/MouseLed1.png",
                             "res/MacroVesk/MacroData/macroConfig.json",
                             "res/MacroVesk/MacroDataReset/macroConfigReset.json", "res/SkinDark/MainWnd.xml",
                             "res/Home/Icons/Ndevice.zip", "res/Language/lan_en.ini"}) {
      Ship(file, std::string("shipped ") + file);
    }
    // The roots are set directly, so neither the environment nor LocateProgramFolders has a part
    // in these tests.
    folders_.shipped = dir_ / "share";
    folders_.user = {dir_ / "config", dir_ / "data", dir_ / "cache"};
  }
  // Writes a file into the installation, making its folders as needed. Called after a fill, it
  // plays an upgrade that brings something new.
  void Ship(const fs::path& relative, const std::string& bytes) {
    fs::create_directories((dir_ / "share" / relative).parent_path());
    WriteFileBytes(dir_ / "share" / relative, bytes);
  }
  // Every file below a folder with its content, for comparing whole trees.
  static std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    // With an error code a missing folder gives an empty map instead of an exception, so a root
    // that was not created can be compared as well.
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
      // Keys are relative to the folder given, so the same file has the same key under share,
      // config and data. Folders are not recorded; an empty one goes unnoticed here.
      if (e.is_regular_file()) files[e.path().lexically_relative(folder).string()] = ReadFileBytes(e.path());
    }
    return files;
  }

  TempDir dir_;
  ProgramFolders folders_;
};

TEST_F(FillUserFoldersTest, TheFirstStartCopiesTheSettingsAndTheDevicesFilesEachToItsRootAndOnlyThose) {
  // Taken before the fill and compared at the end, to show that filling does not change the
  // installation.
  const auto shipped = Tree(dir_ / "share");
  const FillResult fill = FillUserFolders(folders_);
  EXPECT_TRUE(fill.errors.empty());

  EXPECT_EQ(Tree(dir_ / "config"), (std::map<std::string, std::string>{
                                        {"res/KeyboardVesk/KeyboardA/Config/PopColor.ini",
                                         "shipped res/KeyboardVesk/KeyboardA/Config/PopColor.ini"},
                                        {"res/Set.ini", "shipped res/Set.ini"},
                                    }));
  const auto data = Tree(dir_ / "data");
  std::vector<std::string> names;
  for (const auto& [name, bytes] : data) {
    names.push_back(name);
    // Below its root a copy keeps the relative path it had in the installation, so its key also
    // spells out its expected content.
    EXPECT_EQ(bytes, "shipped " + name);
  }
  // The map iterates in key order, which is why the expected names are sorted.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "res/KeyboardVesk/KeyboardA/Config/KBConfig.json",
                       "res/KeyboardVesk/KeyboardA/Config/Profile0.json",
                       "res/KeyboardVesk/KeyboardA/Config/Profile1.json",
                       "res/MacroVesk/MacroData/macroConfig.json",
                       "res/MouseVesk/MouseA/Config/MouseConfig.json",
                   }));
  // None of the shipped files belongs to the cache, and a root with nothing to receive is not
  // created.
  EXPECT_FALSE(fs::exists(dir_ / "cache"));
  // Two under config and five under data.
  EXPECT_EQ(fill.copied.size(), 7u);
  EXPECT_EQ(Tree(dir_ / "share"), shipped);
}

TEST_F(FillUserFoldersTest, FilesTheInstallationOwnsAreReadThereElseFromTheUsersFolder) {
  // A model the installation has, with its factory copy; one only the user has (or an
  // older start's copy), read from the user's folder.
  Ship("res/KeyboardVesk/KeyboardA/Config/ResetKBConfig.json", "new factory");
  fs::create_directories(dir_ / "data/res/KeyboardVesk/KeyboardA/Config");
  fs::create_directories(dir_ / "data/res/KeyboardVesk/KeyboardZ/Config");
  WriteFileBytes(dir_ / "data/res/KeyboardVesk/KeyboardA/Config/ResetKBConfig.json", "older copy");
  // The lower-case name shows that the search in the user's folder ignores case and returns the
  // spelling on disk.
  WriteFileBytes(dir_ / "data/res/KeyboardVesk/KeyboardZ/Config/resetkbconfig.json", "the user's model");
  const fs::path shipped = dir_ / "share/res/KeyboardVesk";
  const fs::path user = dir_ / "data/res/KeyboardVesk";
  const fs::path factory = "Config/ResetKBConfig.json";
  // The first row has the file in both places, and the installation's must win over the older
  // copy. The second model is unknown to the installation, so the user's file is found. The third
  // has no shipped folder at all, and the older copy is what remains.
  const struct {
    fs::path shipped, user, found;
  } cases[] = {
      {shipped / "KeyboardA", user / "KeyboardA", shipped / "KeyboardA" / factory},
      {shipped / "KeyboardZ", user / "KeyboardZ", user / "KeyboardZ/Config/resetkbconfig.json"},
      {{}, user / "KeyboardA", user / "KeyboardA" / factory},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindShippedFile(c.shipped, c.user, factory), c.found) << c.user;
    // Where the file exists, both functions must agree; they differ once it is missing.
    EXPECT_EQ(ShippedFileOf(c.shipped, c.user, factory), c.found) << c.user;
  }
  EXPECT_FALSE(FindShippedFile(shipped / "KeyboardA", user / "KeyboardA", "Config/ExtKeys.json"));
  // FindShippedFile reports a missing file as nothing, while ShippedFileOf still names the place
  // it would have in the user's folder, in the spelling asked for.
  EXPECT_EQ(ShippedFileOf(shipped / "KeyboardA", user / "KeyboardA", "Config/ExtKeys.json"),
            user / "KeyboardA/Config/ExtKeys.json");
}

TEST_F(FillUserFoldersTest, LaterStartsKeepTheUsersFilesAndBringOnlyWhatIsNew) {
  ASSERT_TRUE(FillUserFolders(folders_).errors.empty());
  WriteFileBytes(dir_ / "config/res/Set.ini", "the user's settings");
  WriteFileBytes(dir_ / "data/res/KeyboardVesk/KeyboardA/Config/KBConfig.json", "the user's keys");
  // Must stay deleted: the model's folder already exists under data, so a later start does not top
  // it up with single files.
  fs::remove(dir_ / "data/res/KeyboardVesk/KeyboardA/Config/Profile1.json");  // a deleted profile
  // The counterpart under config: a missing settings file is expected to come back from the
  // installation.
  fs::remove(dir_ / "config/res/KeyboardVesk/KeyboardA/Config/PopColor.ini");
  // A start cut short while it filled a new model's folder left the half-made folder.
  Ship("res/KeyboardVesk/KeyboardB/Config/KBConfig.json", "model B");
  // The leftover must neither pass for a finished model nor stay. KeyboardB has to end with the
  // shipped "model B" and not with "half", and the .filling folder has to be gone.
  fs::create_directories(dir_ / "data/res/KeyboardVesk/KeyboardB.filling/Config");
  WriteFileBytes(dir_ / "data/res/KeyboardVesk/KeyboardB.filling/Config/KBConfig.json", "half");

  const FillResult fill = FillUserFolders(folders_);
  EXPECT_TRUE(fill.errors.empty());
  EXPECT_EQ(ReadFileBytes(dir_ / "config/res/Set.ini"), "the user's settings");
  EXPECT_EQ(ReadFileBytes(dir_ / "data/res/KeyboardVesk/KeyboardA/Config/KBConfig.json"), "the user's keys");
  EXPECT_FALSE(fs::exists(dir_ / "data/res/KeyboardVesk/KeyboardA/Config/Profile1.json"));
  EXPECT_EQ(ReadFileBytes(dir_ / "config/res/KeyboardVesk/KeyboardA/Config/PopColor.ini"),
            "shipped res/KeyboardVesk/KeyboardA/Config/PopColor.ini");
  EXPECT_EQ(ReadFileBytes(dir_ / "data/res/KeyboardVesk/KeyboardB/Config/KBConfig.json"), "model B");
  EXPECT_FALSE(fs::exists(dir_ / "data/res/KeyboardVesk/KeyboardB.filling"));
  // PopColor.ini and KeyboardB's KBConfig.json; files that were kept and the deleted profile do
  // not count.
  EXPECT_EQ(fill.copied.size(), 2u);
}

TEST_F(FillUserFoldersTest, AFolderThatCannotBeFilledIsLeftOutWholeAndSaid) {
  // A file where the mouse models' folder belongs: nothing can be made below it.
  fs::create_directories(dir_ / "data/res");
  // A plain file under this name makes it impossible to create MouseVesk/MouseA below it.
  WriteFileBytes(dir_ / "data/res/MouseVesk", "in the way");
  const FillResult fill = FillUserFolders(folders_);
  // The failure is reported in the result and does not end the fill, so the keyboard model is
  // still expected in place below.
  EXPECT_FALSE(fill.errors.empty());
  // What stands in the way is the user's and is neither removed nor overwritten.
  EXPECT_EQ(ReadFileBytes(dir_ / "data/res/MouseVesk"), "in the way");
  EXPECT_TRUE(fs::exists(dir_ / "data/res/KeyboardVesk/KeyboardA/Config/KBConfig.json"));
  // The next start, with the way clear, fills it.
  fs::remove(dir_ / "data/res/MouseVesk");
  // Nothing has to be reset after the failure: the model's folder is still missing, so the next
  // start fills it like a new one.
  EXPECT_TRUE(FillUserFolders(folders_).errors.empty());
  EXPECT_EQ(ReadFileBytes(dir_ / "data/res/MouseVesk/MouseA/Config/MouseConfig.json"),
            "shipped res/MouseVesk/MouseA/Config/MouseConfig.json");
}

}  // namespace
}  // namespace zorv
