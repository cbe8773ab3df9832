/*
 * Checks who owns the data hung on DOM nodes and when it is destroyed, then two small parsers and
 * fillers of layout records. Ownership runs from the tree to a node, to its data, to the control
 * inside. The tests watch it through controls whose destructors report to variables of the test.
 * The later tests cover signed font sizes and the link record that doubles as a circle.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/domnode.h"
#include "renderer/layoutdata.h"
#include "support/test_support.h"

namespace {

// Adds one to the caller's counter when destroyed. It keeps a reference, so the counter must
// outlive the control.
struct CountedControl : TEmbeddedControl {
  explicit CountedControl(int& freed) : freed_(freed) {}
  ~CountedControl() override { ++freed_; }
  int& freed_;
};

}  // namespace

TEST(LayoutData, DataAttachedToNodesIsFreedWithTheTreeAndReplacedByFreeNodeData) {
  // Declared outside the block, so it is still there when the tree's destructor frees the
  // controls.
  int freed = 0;
  {
    tQLXDomNode root;
    tQLXDomNode* object = root.AddChild(nkElement, 112);
    tQLXDomNode* input = object->AddChild(nkElement, 60);
    auto objectData = std::make_unique<TQLXObjectData>();
    objectData->Control = std::make_unique<CountedControl>(freed);
    object->Data = std::move(objectData);
    auto inputData = std::make_unique<TQLXInputData>();
    inputData->Control = std::make_unique<CountedControl>(freed);
    input->Data = std::move(inputData);

    EXPECT_NE(NodeData<TQLXObjectData>(object), nullptr);
    // NodeData checks the kind of the attached data and answers null on a mismatch, so callers can
    // use it as a type test.
    EXPECT_EQ(NodeData<TQLXInputData>(object), nullptr);  // another kind
    EXPECT_EQ(NodeData<TQLXObjectData>(nullptr), nullptr);

    // A second init pass frees the first object before attaching its own.
    FreeNodeData(*input);
    // Only the input's control is gone; its parent still holds its own.
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(input->Data, nullptr);
    FreeNodeData(*input);  // nothing there: nothing happens
    EXPECT_EQ(freed, 1);
  }
  // The tree's end frees the object's control as well: 1 + 1 = 2. The input's control isn't
  // counted twice.
  EXPECT_EQ(freed, 2);
}

TEST(LayoutData, ImageDataDeletesThePlayerFileAfterThePlayer) {
  std::string file = quilltest::SubFolder("media") + "ql_clip.avi";
  // The temporary stream closes at the end of this statement, so the file is written and no longer
  // open when the player's turn comes.
  std::ofstream(file) << "x";
  int freed = 0;
  bool fileExistedWhenPlayerWentAway = false;
  struct Player : TEmbeddedControl {
    Player(int& freed, const std::string& file, bool& existed) : freed_(freed), file_(file), existed_(existed) {}
    ~Player() override {
      ++freed_;
      // Looking at the disk from inside the destructor is what proves the order: the file must
      // still exist while the player is being destroyed.
      existed_ = std::filesystem::exists(file_);
    }
    int& freed_;
    std::string file_;
    bool& existed_;
  };
  {
    TQLXImageData data;
    data.Player = std::make_unique<Player>(freed, file, fileExistedWhenPlayerWentAway);
    data.PlayerFile = file;
  }
  EXPECT_EQ(freed, 1);
  EXPECT_TRUE(fileExistedWhenPlayerWentAway);
  EXPECT_FALSE(std::filesystem::exists(file));

  // A player already gone, or a file already deleted, is no error.
  {
    TQLXImageData data;
    data.PlayerFile = file;
  }
}

TEST(LayoutData, FontSizeWithASignIsRelative) {
  struct Case {
    const char* size;
    int32_t abs, rel;
  } cases[] = {{"+2", 0, 2}, {"-1", 0, -1}, {"12", 12, 0}, {"", 0, 0}, {"+0", 0, 0}};
  for (const auto& c : cases) {
    // A fresh record for each size, so a value from the row before can't hide a field that wasn't
    // set.
    TQLXFontData data;
    ParseFontSize(c.size, data);
    EXPECT_EQ(data.AbsSize, c.abs) << c.size;
    EXPECT_EQ(data.RelSize, c.rel) << c.size;
  }
}


// The record's three slots hold a link's Href, Target and Title in that order, or a
// circle's centre and radius as numbers.
TEST(LayoutData, TheLinkRecordHoldsALinkOrACircleInItsThreeSlots) {
  tLinkInfo info;
  MakeLinkInfo("a.xml#x", "main", "Zum Anfang", info);
  EXPECT_EQ(info.Href, "a.xml#x");
  EXPECT_EQ(info.Target, "main");
  EXPECT_EQ(info.Title, "Zum Anfang");
  EXPECT_EQ(info.CenterX(), 0) << "a link's slots hold no numbers";
  MakeLinkInfo("", "", "", info);  // every slot is written
  EXPECT_EQ(info, tLinkInfo{});

  const struct {
    int32_t x, y, radius;
  } circles[] = {{10, 20, 5}, {-40, 0, 1}, {INT32_MAX, INT32_MIN, 0}};
  // The numbers travel as decimal text, so the extremes of int32_t must survive the way there and
  // back.
  for (const auto& c : circles) {
    const tLinkInfo circle = CircleLinkInfo(c.x, c.y, c.radius);
    EXPECT_EQ(circle.Href, std::to_string(c.x));
    EXPECT_EQ(circle.CenterX(), c.x);
    EXPECT_EQ(circle.CenterY(), c.y);
    EXPECT_EQ(circle.Radius(), c.radius);
  }
  tLinkInfo odd;
  // A slot that isn't wholly a number, or is too large for int32_t, reads as 0: "12px" doesn't
  // become 12.
  MakeLinkInfo("12px", "", "99999999999", odd);
  EXPECT_EQ(odd.CenterX(), 0);
  EXPECT_EQ(odd.Radius(), 0);
}
