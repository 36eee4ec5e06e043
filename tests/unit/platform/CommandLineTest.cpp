// The command line: which starts run (and which are silent), which are answered and which
// are refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CommandLine.h"
#include "platform/ProgramIdentity.h"

namespace zorv {
namespace {

StartRequest Read(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "/usr/bin/zorv");
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  return ReadCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, RunsSilentOrNotAndLetsQtsOwnOptionsThrough) {
  struct Case {
    std::vector<std::string> arguments;
    bool silent;
  };
  const Case cases[] = {
      {{}, false},
      {{"-silent"}, true},
      {{"--silent"}, true},
      {{"-platform", "offscreen"}, false},
      {{"-style=fusion", "-silent", "-reverse"}, true},
  };
  for (const Case& c : cases) {
    const StartRequest r = Read(c.arguments);
    const std::string name = c.arguments.empty() ? "(none)" : c.arguments.front();
    EXPECT_EQ(r.kind, StartRequest::Kind::Run) << name << ": " << r.text;
    EXPECT_EQ(r.silent, c.silent) << name;
  }
}

TEST(CommandLine, RefusesWhatItDoesNotTake) {
  // "-s" is not the start of "-silent": a word after one dash is one option.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--bogus"}, {"-s"}, {"-silentx"}, {"-silent", "extra"}, {"file.json"}, {"-platform"}}) {
    const StartRequest r = Read(arguments);
    EXPECT_EQ(r.kind, StartRequest::Kind::Refuse) << arguments.front();
    EXPECT_EQ(r.text.rfind("zorv: ", 0), 0u) << r.text;
    EXPECT_NE(r.text.find("zorv --help"), std::string::npos) << r.text;
    EXPECT_FALSE(r.silent);
  }
}

TEST(CommandLine, AnswersHelpAndVersion) {
  for (const char* option : {"--help", "-h", "-help"}) {
    const StartRequest r = Read({option});
    ASSERT_EQ(r.kind, StartRequest::Kind::Answer) << option;
    EXPECT_NE(r.text.find("--silent"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("--version"), std::string::npos) << r.text;
    // Qt's own options are taken, not offered.
    EXPECT_EQ(r.text.find("-platform"), std::string::npos) << r.text;
  }
  for (const char* option : {"--version", "-v"}) {
    const StartRequest r = Read({option});
    ASSERT_EQ(r.kind, StartRequest::Kind::Answer) << option;
    EXPECT_EQ(r.text, "zorv " + std::string(ProgramVersion()) + "\n");
  }
  // The release number, then the source's time when the build knew it.
  EXPECT_TRUE(ProgramVersion().starts_with("1.")) << ProgramVersion();
}

}  // namespace
}  // namespace zorv
