// The layout engine: reading position files into records, and applying records to the
// controls of a window.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "SkinDriver.h"
#include "ui/VerticalLayoutEx.h"
#include "ui/ContainerLayout.h"

namespace zorv {
namespace {

using json = nlohmann::json;
using ::testing::HasSubstr;

// Builds a whole position file around the given controls. Leaving out the second argument gives a
// complete container section; tests of missing or odd container data pass their own.
json File(json controls, json info = nullptr) {
  if (info.is_null()) {
    info = {{"containname", "home"},  {"width", 300},         {"height", 200},       {"bkimage", "bk.png"},
            {"normalimage", "n.png"}, {"overimage", "o.png"}, {"downimage", "d.png"}};
  }
  return {{"Containerinfo", info}, {"Controlinfo", controls}};
}

// ---- reading ---------------------------------------------------------------------------------

TEST(PositionFileReading, ChoosesTheRecordClassByExactType) {
  ContainerLayout layout;
  // The nine elements cover exact type names, one with different case, one with no type and one
  // whose type is a number.
  LoadContainerLayout(layout, File(json::array({
                                  {{"type", "button"}, {"ctrlname", "a"}},
                                  {{"type", "Button"}, {"ctrlname", "b"}},
                                  {{"ctrlname", "c"}},
                                  {{"type", 5}, {"ctrlname", "d"}},
                                  {{"type", "slider"}, {"ctrlname", "e"}, {"thumbimage", "t.png"}},
                                  {{"type", "label"}, {"ctrlname", "f"}},
                                  {{"type", "combo"}, {"ctrlname", "g"}},
                                  {{"type", "optver"}, {"ctrlname", "h"}},
                                  {{"type", "option"}, {"ctrlname", "i"}},
                              })));
  ASSERT_EQ(layout.records.size(), 9u);
  // The second argument is a typed null pointer that serves to name the class. It is not read,
  // only its type is used for the dynamic_cast.
  const auto is = [&](size_t i, auto* kind) {
    return dynamic_cast<decltype(kind)>(layout.records[i].get()) != nullptr;
  };
  EXPECT_TRUE(is(0, static_cast<CButtonAttributes*>(nullptr)));
  // "Button" with a capital is not "button". A name that does not match exactly, a missing type
  // and a type that is not a string all end up as the option record instead of being rejected.
  EXPECT_TRUE(is(1, static_cast<COptionAttributes*>(nullptr)));
  EXPECT_TRUE(is(2, static_cast<COptionAttributes*>(nullptr)));
  EXPECT_TRUE(is(3, static_cast<COptionAttributes*>(nullptr)));
  EXPECT_TRUE(is(4, static_cast<SliderAttributes*>(nullptr)));
  EXPECT_TRUE(is(5, static_cast<CLabelAttributes*>(nullptr)));
  EXPECT_TRUE(is(6, static_cast<CComboAttributes*>(nullptr)));
  EXPECT_TRUE(is(7, static_cast<VerExAuttributes*>(nullptr)));
  EXPECT_TRUE(is(8, static_cast<COptionAttributes*>(nullptr)));
  const std::vector<CDuiString> names = CollectControlNames(layout);
  // Names come in the order of the file, which is the order of the records.
  EXPECT_EQ(names.front(), u"a");
  EXPECT_EQ(names.back(), u"i");
  EXPECT_EQ(layout.GetContainName(), u"home");
  EXPECT_EQ(layout.width, 300);
  EXPECT_EQ(layout.GetDownImage(), u"d.png");
}

TEST(PositionFileReading, ReadsPositionsVisibilityAndMarkers) {
  ContainerLayout layout;
  LoadContainerLayout(
      layout, File(json::array({
                  {{"ctrlname", "a"}, {"pos", {10, 20, 30, 40}}, {"visible", "false"}},
                  {{"ctrlname", "b"}},
                  {{"type", "slider"}, {"ctrlname", "s"}, {"thumbimage", "t.png"}, {"visible", "true"}},
                  {{"ctrlname", "f"}, {"pos", {1.9, -1.9, true, false}}},
              })));
  ASSERT_EQ(layout.records.size(), 4u);
  const CControlAttributes& a = *layout.records[0];
  // The file gives left, top, width and height, while the record keeps edges: 10 + 30 = 40 on the
  // right and 20 + 40 = 60 at the bottom.
  EXPECT_EQ(a.GetPos(), (RECT{10, 20, 40, 60}));
  EXPECT_EQ(a.GetPosText(), u"");
  EXPECT_EQ(a.GetVisible(), u"false");
  EXPECT_EQ(RectToText(a.GetPos()), u"10,20,40,60");
  const CControlAttributes& b = *layout.records[1];
  // Absence is marked by these words rather than by an empty text or a zero rectangle, since
  // 0,0,0,0 would be a position that a file can really give. A position that was read leaves the
  // text empty.
  EXPECT_EQ(b.GetPosText(), u"PosNotExist");
  EXPECT_EQ(b.GetVisible(), u"VisNoChange");
  // A slider does not read "visible".
  EXPECT_EQ(layout.records[2]->GetVisible(), u"");
  EXPECT_EQ(static_cast<SliderAttributes&>(*layout.records[2]).thumbImage, "t.png");
  // Fractions are cut toward zero, booleans read as 0 and 1.
  EXPECT_EQ(layout.records[3]->GetPos(), (RECT{1, -1, 2, -1}));
}

TEST(PositionFileReading, ABadElementStopsOnlyItselfAndKeepsWhatWasRead) {
  test::LogCapture log;
  ContainerLayout layout;
  // One fault for each element: too few numbers, a visibility that is not a string, no name, null
  // in place of an object, a slider without its picture, and a position with a text in it.
  LoadContainerLayout(layout, File(json::array({
                                  {{"ctrlname", "a"}, {"pos", {1, 2, 3}}},
                                  {{"ctrlname", "b"}, {"visible", 1}},
                                  {{"pos", {1, 2, 3, 4}}},
                                  nullptr,
                                  {{"type", "slider"}, {"ctrlname", "s"}},
                                  {{"ctrlname", "last"}, {"pos", {"x", 2, 3, 4}}},
                              })));
  // Each bad element still gives a record, so the records stay in step with the file's elements.
  ASSERT_EQ(layout.records.size(), 6u);
  EXPECT_EQ(layout.records[0]->GetCtrlName(), u"a");
  // A position is taken whole or not at all. Three good numbers, or three good ones after a bad
  // one as in the last element, leave it marked as not given.
  EXPECT_EQ(layout.records[0]->GetPosText(), u"PosNotExist");
  EXPECT_EQ(layout.records[1]->GetVisible(), u"VisNoChange");
  EXPECT_EQ(layout.records[2]->GetCtrlName(), u"");
  EXPECT_EQ(layout.records[3]->GetCtrlName(), u"");
  // The name was read before the missing picture stopped this element, and it is kept.
  EXPECT_EQ(layout.records[4]->GetCtrlName(), u"s");
  EXPECT_EQ(layout.records[5]->GetPosText(), u"PosNotExist");
  EXPECT_THAT(log.text(), HasSubstr("pos"));
}

TEST(PositionFileReading, ListsAsObjectsAndStopsAtElementsThatAreNotObjects) {
  ContainerLayout byKey;
  // The JSON library keeps the keys of an object sorted, so "a" comes before "z" although it is
  // written second here. Files that list controls as an object do not control their order.
  LoadContainerLayout(byKey, File(json{{"z", {{"ctrlname", "zz"}}}, {"a", {{"ctrlname", "aa"}}}}));
  ASSERT_EQ(byKey.records.size(), 2u);
  EXPECT_EQ(byKey.records[0]->GetCtrlName(), u"aa");
  ContainerLayout stopped;
  LoadContainerLayout(stopped, File(json::array({{{"ctrlname", "a"}}, 7, {{"ctrlname", "c"}}})));
  // A plain number ends the whole list, so the good element after it is lost as well. Null is
  // treated differently: in the test of bad elements it gives an empty record and reading goes on.
  ASSERT_EQ(stopped.records.size(), 1u);
}

TEST(PositionFileReading, IncompleteContainerInfoReadsNoRecords) {
  ContainerLayout layout;
  LoadContainerLayout(layout, File(json::array({{{"ctrlname", "a"}}}), {{"containname", "home"}}));
  // The name comes before the keys that are missing, so it is kept. Everything after the gap, the
  // control list included, is left unread.
  EXPECT_EQ(layout.containname, "home");
  // This flag tells a picture that was not read from one given as an empty text, which the
  // applying side needs in order to leave the background alone.
  EXPECT_FALSE(layout.bkimageRead);
  EXPECT_TRUE(layout.records.empty());
  ContainerLayout none;
  // Text that cannot be parsed raises nothing here; it gives a layout without a name or records.
  LoadContainerLayout(none, ParsePositionFile("{ not json"));
  EXPECT_TRUE(none.containname.empty());
  EXPECT_TRUE(none.records.empty());
}

TEST(PositionFileReading, HostileNumbersAreLimitedNeverOverflow) {
  ContainerLayout layout;
  LoadContainerLayout(layout,
                      File(json::array({{{"ctrlname", "a"}, {"pos", {2147483647, -1e300, 2147483647, 1e300}}},
                                        {{"ctrlname", "b"}, {"pos", {18446744073709551615ull, 0, 0, 0}}}}),
                           {{"containname", "home"},
                            {"width", 1e308},
                            {"height", -9223372036854775807LL},
                            {"bkimage", ""},
                            {"normalimage", ""},
                            {"overimage", ""},
                            {"downimage", ""}}));
  ASSERT_EQ(layout.records.size(), 2u);
  // Numbers are held between -1000000 and 1000000 before any sum is made, so adding a width to a
  // left edge cannot go past the range of an int.
  EXPECT_EQ(layout.width, 1000000);
  EXPECT_EQ(layout.height, -1000000);
  // Each of the four numbers is limited first and the edges are added after: right is 1000000 +
  // 1000000 = 2000000 and bottom is -1000000 + 1000000 = 0.
  EXPECT_EQ(layout.records[0]->GetPos(), (RECT{1000000, -1000000, 2000000, 0}));
  // This is the largest unsigned 64-bit number, which would turn into -1 if it were simply cast to
  // a signed type.
  EXPECT_EQ(layout.records[1]->GetPos().left, 1000000);
}

// ---- applying -----------------------------------------------------------------------------------

std::vector<std::string>& Recorded() {
  // One list for the whole process, shared by all recording controls. Building a window fills it
  // too, so a test has to clear it just before the call it wants to look at.
  static std::vector<std::string> calls;
  return calls;
}

// Controls that write down every attribute set on them.
template <typename Base>
class Recording : public Base {
 public:
  // The call is written down before it is passed on, so the list keeps the order of the calls even
  // if the base class sets further attributes from inside. The attribute name is kept exactly as
  // given, capitals included.
  void SetAttribute(const CDuiString& name, const CDuiString& value) override {
    Recorded().push_back(this->GetName().ToUtf8() + "." + name.ToUtf8() + "=" + value.ToUtf8());
    Base::SetAttribute(name, value);
  }
};

// The tags Rec, RecEx and RecBox belong to no library class; they are made by the hook in
// ApplyWindow. The three children of x are the parts that an optver record places by name.
constexpr const char16_t* kApplySkin =
    uR"(<Window size="300,200"><RecBox name="home">
  <Rec name="c" float="true"/>
  <RecEx name="x" float="true"><Rec name="switch"/><Rec name="value"/><Rec name="color"/></RecEx>
</RecBox></Window>)";

std::unique_ptr<test::SkinTestWindow> ApplyWindow() {
  auto w = std::make_unique<test::SkinTestWindow>(kApplySkin);
  // Each made-up tag gets the real control class with recording on top, so the attributes are not
  // just noted but also take effect.
  w->onCreateControl = [](const CDuiString& tag) -> CControlUI* {
    if (tag == u"Rec") return new Recording<CButtonUI>;
    if (tag == u"RecEx") return new Recording<CVerticalLayoutExUI>;
    if (tag == u"RecBox") return new Recording<CContainerUI>;
    return nullptr;
  };
  w->Create(nullptr, u"apply", UI_WNDSTYLE_DIALOG | WS_VISIBLE, 0);
  // Waits for the first layout, so that the tests apply positions to a window that has already
  // been laid out once.
  test::WaitFor([&] { return w->PaintManager().IsFirstLayoutDone(); });
  return w;
}

// Attribute names set (control.name) when one element is applied.
std::string Applied(test::SkinTestWindow& w, const json& element, const std::string& sheet) {
  ContainerLayout layout;
  // The sheet becomes the normal picture of the container. An empty text stands for a file without
  // one.
  LoadContainerLayout(layout, File(json::array({element}), {{"containname", "home"},
                                                            {"width", 300},
                                                            {"height", 200},
                                                            {"bkimage", "bk.png"},
                                                            {"normalimage", sheet},
                                                            {"overimage", "o.png"},
                                                            {"downimage", "d.png"}}));
  Recorded().clear();
  EXPECT_TRUE(ApplyContainerLayout(layout, w.PaintManager()));
  std::string out;
  for (const std::string& call : Recorded()) {
    if (!out.empty()) out += ' ';
    // Cuts the value off, so that "c.pos=10,20,40,60" becomes "c.pos" and the table below can be
    // written without values.
    out += call.substr(0, call.find('='));
  }
  return out;
}

TEST(PositionFileApplying, SetsExactlyTheAttributesOfTheApplyTable) {
  auto w = ApplyWindow();
  // What each kind sets: positioned with a normal sheet, positioned without one, not
  // positioned with a sheet, not positioned without one. "V" stands for the visibility,
  // which is set only when the element gives "visible".
  struct Row {
    const char* type;
    const char* name;
    const char* posSheet;
    const char* posNoSheet;
    const char* noPosSheet;
    const char* noPosNoSheet;
  };
  const std::string pictures = "c.normalimage c.hotimage c.pushedimage";
  // The same list serves with and without a sheet: an optver record sets its pictures either way.
  // It reaches the children too, and value and color get a position but no pictures.
  const std::string verEx =
      "x.pos x.normalimage x.hotimage x.pushedimage x.selectedimage switch.pos switch.normalimage "
      "switch.hotimage "
      "switch.pushedimage switch.selectedimage value.pos color.pos";
  // Without a sheet a positioned control gets its position and nothing else, not even its
  // visibility. Without a position, button is the one kind that still sets its visibility, and
  // then only with a sheet. A type that is not known behaves as option does.
  const Row rows[] = {
      {"button", "c", "c.pos c.normalimage c.hotimage c.pushedimage V", "c.pos", "V", ""},
      {"combo", "c", "c.pos c.normalimage c.hotimage c.pushedimage V", "c.pos", "", ""},
      {"option", "c", "c.pos c.normalimage c.hotimage c.pushedimage c.Selectedimage V", "c.pos", "", ""},
      {"unknown", "c", "c.pos c.normalimage c.hotimage c.pushedimage c.Selectedimage V", "c.pos", "", ""},
      {"label", "c", "c.pos c.bkimage V", "c.pos", "", ""},
      {"slider", "c", "c.pos", "c.pos", "", ""},
      {"optver", "x", verEx.c_str(), verEx.c_str(), "", ""},
  };
  for (const Row& row : rows) {
    for (const char* visible : {"", "true", "false"}) {
      // The four variants follow the four text columns: 0 is positioned with a sheet, 1 positioned
      // without, 2 a sheet alone and 3 neither.
      for (int variant = 0; variant < 4; ++variant) {
        const bool positioned = variant < 2;
        const bool sheet = variant % 2 == 0;
        json element = {{"type", row.type}, {"ctrlname", row.name}};
        if (std::string(row.type) == "slider") element["thumbimage"] = "t.png";
        if (positioned) element["pos"] = {10, 20, 30, 40};
        if (*visible != '\0') element["visible"] = visible;
        std::string want = variant == 0   ? row.posSheet
                           : variant == 1 ? row.posNoSheet
                           : variant == 2 ? row.noPosSheet
                                          : row.noPosNoSheet;
        // Visibility: set only when given and never for sliders.
        const std::string vis = std::string(row.name) + ".visible";
        // No attribute or control name in the table has a capital V, so the first one found is the
        // placeholder.
        const size_t v = want.find('V');
        if (v != std::string::npos) {
          const bool set = *visible != '\0' && std::string(row.type) != "slider";
          // When the visibility is not expected the placeholder goes, but the space before it
          // stays: "c.pos c.bkimage V" becomes "c.pos c.bkimage ". The loop below trims it so that
          // the comparison is exact.
          want.replace(v, 1, set ? vis : "");
          while (!want.empty() && want.back() == ' ') want.pop_back();
        }
        SCOPED_TRACE(std::string(row.type) + " positioned=" + std::to_string(positioned) +
                     " sheet=" + std::to_string(sheet) + " visible=" + visible);
        // The container's background is set first on each run. One window serves all 7 x 3 x 4 =
        // 84 combinations, which works because Applied clears the list each time.
        EXPECT_EQ(Applied(*w, element, sheet ? "n.png" : ""),
                  "home.bkimage" + std::string(want.empty() ? "" : " ") + want);
      }
    }
  }
}

TEST(PositionFileApplying, CutsStatePicturesAtTheControlsOwnRectangle) {
  auto w = ApplyWindow();
  ContainerLayout layout;
  LoadContainerLayout(
      layout, File(json::array({{{"type", "option"}, {"ctrlname", "c"}, {"pos", {10, 20, 30, 40}}},
                                {{"type", "optver"}, {"ctrlname", "x"}, {"pos", {0, 0, 100, 100}}}})));
  Recorded().clear();
  ASSERT_TRUE(ApplyContainerLayout(layout, w->PaintManager()));
  const auto& calls = Recorded();
  // The order is part of what is checked, so these lines go by index: the background, then the
  // position, then the pictures of c from normal to selected.
  EXPECT_EQ(calls[0], "home.bkimage=bk.png");
  EXPECT_EQ(calls[1], "c.pos=10,20,40,60");
  // The sheet is a picture of the whole container, so the piece cut from it has the same edges as
  // the control itself.
  EXPECT_EQ(calls[2], "c.normalimage=file='n.png' source='10,20,40,60'");
  // The selected state has no sheet of its own and is cut from the one for the pressed state.
  EXPECT_EQ(calls[5], "c.Selectedimage=file='d.png' source='10,20,40,60'");
  EXPECT_THAT(calls, ::testing::Contains("switch.pos=34,9,67,15"));
  // The switch is placed at one spot and cut from another, but the sizes agree: 67 - 34 = 33 by 15
  // - 9 = 6 on screen, and 255 - 222 = 33 by 53 - 47 = 6 in the sheet. Changing one of them alone
  // would stretch the picture.
  EXPECT_THAT(calls, ::testing::Contains("switch.hotimage=file='o.png' source='222,47,255,53'"));
  EXPECT_THAT(calls, ::testing::Contains("value.pos=0,40,40,70"));
  EXPECT_THAT(calls, ::testing::Contains("color.pos=0,80,40,90"));
  // The option shows the part of the sheet under it.
  test::ProcessEvents();
  auto* option = dynamic_cast<CButtonUI*>(w->Find(u"c"));
  // The control is a floating one, so the layout run by the event loop leaves it where the record
  // put it.
  EXPECT_EQ(option->GetPos(), (RECT{10, 20, 40, 60}));
}

TEST(PositionFileApplying, AMissingContainerAppliesNothing) {
  auto w = ApplyWindow();
  test::LogCapture log;
  ContainerLayout layout;
  LoadContainerLayout(layout,
                      File(json::array({{{"type", "button"}, {"ctrlname", "c"}, {"pos", {1, 1, 1, 1}}}}),
                           {{"containname", "nowhere"},
                            {"width", 1},
                            {"height", 1},
                            {"bkimage", ""},
                            {"normalimage", "n.png"},
                            {"overimage", ""},
                            {"downimage", ""}}));
  Recorded().clear();
  // Control c does exist in the window, but without the container nothing is applied to it. The
  // result is false and the log names what was not found.
  EXPECT_FALSE(ApplyContainerLayout(layout, w->PaintManager()));
  EXPECT_TRUE(Recorded().empty());
  EXPECT_THAT(log.text(), HasSubstr("no control named nowhere"));
}

TEST(PositionFileApplying, IncompleteContainerInfoLeavesTheBackgroundAlone) {
  auto w = ApplyWindow();
  // Gives the container a background to lose, since one that was empty from the start would prove
  // nothing.
  w->Find(u"home")->SetBkImage(u"skin.png");
  ContainerLayout layout;
  LoadContainerLayout(layout, File(json::array(), {{"containname", "home"}}));
  // The container's name was read, so it is found and the call succeeds. The picture was not read,
  // and an unread picture must not be applied as an empty one.
  EXPECT_TRUE(ApplyContainerLayout(layout, w->PaintManager()));
  EXPECT_EQ(w->Find(u"home")->GetBkImage(), u"skin.png");
}

TEST(PositionFileApplying, AnOptverRecordOnAControlThatHoldsNoChildrenIsSkipped) {
  auto w = ApplyWindow();
  ContainerLayout layout;
  LoadContainerLayout(layout,
                      File(json::array({{{"type", "optver"}, {"ctrlname", "c"}, {"pos", {1, 2, 3, 4}}}})));
  Recorded().clear();
  EXPECT_TRUE(ApplyContainerLayout(layout, w->PaintManager()));
  // The record is skipped as a whole, its position included, and this does not count as a failure:
  // the call returns true and the background is still set.
  EXPECT_EQ(Recorded(), std::vector<std::string>{"home.bkimage=bk.png"});
}

}  // namespace
}  // namespace zorv
