// Hit lists hand the room of their entries to the next search when they are freed: the
// kept texts themselves, and the book set's search writing into them.
#include "library/bookset/hitlist.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/textanalysis/textrules.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/files.h"
#include "publisher/corpus.h"
#include "publisher/writers.h"
#include "support/test_support.h"

namespace {

using V = std::vector<std::string>;

V Lines(const TStringList& list) { return V(list.begin(), list.end()); }

// Entries "mainbook/mainbook/<n>" for n from first on.
void Fill(TStringList& list, size_t count, size_t first = 1000) {
  for (size_t i = 0; i < count; ++i) list.Add("mainbook/mainbook/" + std::to_string(first + i));
}

TEST(HitTexts, AFreedListLeavesItsShortTextsEmptyForTheNext) {
  auto kept = std::make_shared<THitTexts>();
  const std::string longText(THitTexts::kLongestKept + 1, 'x');
  {
    THitList list(kept);
    Fill(list, THitTexts::kFewest);
    list.AddObject(longText, 2);
  }
  EXPECT_EQ(kept->Kept(), THitTexts::kFewest);
  std::vector<std::string> texts = kept->TakeAll();
  EXPECT_EQ(kept->Kept(), 0u);
  ASSERT_EQ(texts.size(), THitTexts::kFewest);
  for (const std::string& text : texts) EXPECT_GE(text.capacity(), std::string("mainbook/mainbook/1000").size());
  texts.pop_back();
  kept->Return(std::move(texts));
  EXPECT_EQ(kept->Kept(), THitTexts::kFewest - 1);

  // A list freed while a search holds the texts adds to what it gives back.
  std::vector<std::string> taken = kept->TakeAll();
  {
    THitList list(kept);
    Fill(list, THitTexts::kFewest);
  }
  kept->Return(std::move(taken));
  EXPECT_EQ(kept->Kept(), 2 * THitTexts::kFewest - 1);

  // A short list frees its own.
  {
    THitList list(kept);
    Fill(list, THitTexts::kFewest - 1);
  }
  EXPECT_EQ(kept->Kept(), 2 * THitTexts::kFewest - 1);
}

TEST(HitTexts, KeepsNoMoreThanItsBoundAndTakesListsFreedOnOtherThreads) {
  auto kept = std::make_shared<THitTexts>();
  auto list = std::make_unique<THitList>(kept);
  Fill(*list, THitTexts::kMostKept + 10);
  std::thread([&list] { list.reset(); }).join();
  EXPECT_EQ(kept->Kept(), THitTexts::kMostKept);
  std::vector<std::string> more(20, std::string("mainbook/mainbook/1"));
  kept->Return(std::move(more));
  EXPECT_EQ(kept->Kept(), THitTexts::kMostKept);
}

TEST(HitTexts, ACopyHandsItsTextsOverToo) {
  auto kept = std::make_shared<THitTexts>();
  THitList list(kept);
  Fill(list, THitTexts::kFewest);
  const V lines = Lines(list);
  { THitList copy = list; }
  EXPECT_EQ(kept->Kept(), THitTexts::kFewest);
  EXPECT_EQ(Lines(list), lines);
}

// A generated book searched as the search box does: its hits are bare site ids, each
// entry made by the book set.
class HitListSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    publisher::TCorpusOptions options;
    options.documents = 400;
    options.wordsPerDocument = 40;
    options.vocabulary = 300;
    options.fullTextIndex = true;
    const std::string root = quilltest::SubFolder("hitlists");
    ASSERT_TRUE(publisher::WritePublication(publisher::GenerateCorpus(options), root));
    tools_.FProgramDir = plat::FromNativePath(root);
    LoadTextRules(tools_);
    GlobalTools = &tools_;
    set_ = std::make_unique<TBookSet>(plat::FromNativePath(root));
    set_->AddBook(root + "mainbook\\mainbook\\mainbook", "mainbook/mainbook");
    const publisher::TCorpusGenerator generator(options);
    frequent_ = generator.Vocabulary()[0];
    other_ = generator.Vocabulary()[1];
  }
  void TearDown() override {
    set_.reset();
    GlobalTools = nullptr;
    InitCharWrapTable();
  }
  std::unique_ptr<TStringList> Search(const std::string& query) { return set_->Search(query, false, true, false); }
  static std::vector<std::pair<std::string, TStringList::TObjectTag>> Entries(const TStringList& list) {
    std::vector<std::pair<std::string, TStringList::TObjectTag>> out;
    for (int i = 0; i < list.Count(); ++i) out.emplace_back(list[i], list.Objects(i));
    return out;
  }

  TTools tools_;
  std::unique_ptr<TBookSet> set_;
  std::string frequent_, other_;
};

TEST_F(HitListSearch, ASearchWritesItsEntriesIntoTheRoomOfTheFreedListsAndGivesTheSameHits) {
  std::unique_ptr<TStringList> first = Search(frequent_);
  ASSERT_NE(first, nullptr);
  ASSERT_GE(first->Count(), static_cast<int>(THitTexts::kFewest));
  const auto expected = Entries(*first);
  std::set<const char*> room;
  for (const std::string& entry : *first) room.insert(entry.data());
  first.reset();

  std::unique_ptr<TStringList> second = Search(frequent_);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Entries(*second), expected);
  for (const std::string& entry : *second) EXPECT_TRUE(room.count(entry.data())) << entry;

  // A list still held keeps its entries while later searches fill theirs; a list of other
  // hits made in the same room gives that query's hits.
  const auto others = Entries(*Search(other_));
  std::unique_ptr<TStringList> third = Search(other_ + " ODER " + frequent_);
  std::unique_ptr<TStringList> fourth = Search(other_);
  EXPECT_EQ(Entries(*second), expected);
  EXPECT_EQ(Entries(*fourth), others);
  EXPECT_GE(third->Count(), second->Count());
}

TEST_F(HitListSearch, AHitListMayOutliveItsBookSet) {
  std::unique_ptr<TStringList> hits = Search(frequent_);
  ASSERT_NE(hits, nullptr);
  const V lines = Lines(*hits);
  set_.reset();
  EXPECT_EQ(Lines(*hits), lines);
  hits.reset();
}

}  // namespace
