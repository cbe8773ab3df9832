// Every document shown comes through the container reader (a file-index lookup, one record
// read, inflating), and every hit list through the structure reader's site-id lookups.
// Peer: the same record read and inflated straight from the data file, with no lookup and
// no checks, the bound for opening a document.
#include <benchmark/benchmark.h>

#include <memory>

#include "library/bookfiles/bookfiles.h"
#include "library/bookfiles/containerreader.h"
#include "library/bookfiles/payload.h"
#include "library/bookfiles/structuredb.h"
#include "platform/files.h"
#include "platform/tempdir.h"
#include "publisher/corpus.h"
#include "publisher/writers.h"

namespace {

// Times lookups in a generated book and its structure file, next to a hand-written read of the
// same records. The cases share one lazily built fixture, which writes the corpus to disk and
// keeps the site ids of an image built in memory from the same options. Those ids drive the
// lookups and the raw reads. The deep-chain case stands apart and writes its own small structure
// file.
constexpr int kDocuments = 5000;

struct TFixture {
  publisher::TCorpusOptions options;
  std::string path;
  publisher::TContainerImage container;
  std::unique_ptr<TQLBReader> reader;
  std::unique_ptr<TQLDBReader> structure;

  TFixture() {
    // Must be set before both the writing and the generating below: the ids kept in memory fit the
    // files only if both come from the same options.
    options.documents = kDocuments;
    std::string folder = plat::PrivateTempFolder() + "corpus/";
    publisher::WriteCorpus(options, folder);
    path = folder + "mainbook/mainbook/mainbook";
    publisher::TPublicationModel model = publisher::GenerateCorpus(options);
    container = publisher::BuildContainer(model.books[0]);
    reader = std::make_unique<TQLBReader>("mainbook", path);
    reader->OpenFiles();
    structure = std::make_unique<TQLDBReader>(path, "mainbook/mainbook");
  }
};

TFixture& Fixture() {
  // Built at the first call, which the cases make before their timed loops, so writing the corpus
  // is not measured.
  static TFixture fixture;
  return fixture;
}

void BM_LoadFileByName(benchmark::State& state) {
  TFixture& f = Fixture();
  int i = 0;
  for (auto _ : state) {
    std::string name = publisher::TCorpusGenerator::DocumentName(i);
    HBArray data;
    f.reader->LoadFile(name, data);
    benchmark::DoNotOptimize(data);
    // Jumps about the corpus in a repeatable order: 0, 1, 2920, 3481.
    i = (i * 7919 + 1) % kDocuments;
  }
}
BENCHMARK(BM_LoadFileByName);

void BM_ReadItemBySiteId(benchmark::State& state) {
  TFixture& f = Fixture();
  size_t i = 0;
  for (auto _ : state) {
    HBArray data;
    f.reader->ReadItem(f.container.siteIds[i], "", data);
    benchmark::DoNotOptimize(data);
    i = (i * 7919 + 1) % f.container.siteIds.size();
  }
}
BENCHMARK(BM_ReadItemBySiteId);

void BM_RecordReadPeer(benchmark::State& state) {
  TFixture& f = Fixture();
  // Opened once outside the loop, so only reading and inflating are timed.
  auto file = plat::TFileStream::Open(f.path.substr(0, f.path.rfind('/') + 1) + "QLB_mainbook.dat");
  size_t i = 0;
  for (auto _ : state) {
    int64_t at = f.container.siteIds[i];
    uint8_t head[8];
    file->ReadAt(at, head, 8);
    // The length is little-endian in bytes 2 to 5: 0x10 0x27 0 0 gives 16 + 39 * 256 = 10000. The
    // payload follows the 8-byte head.
    int32_t length = head[2] | head[3] << 8 | head[4] << 16 | head[5] << 24;
    HBArray payload(static_cast<size_t>(length));
    file->ReadAt(at + 8, payload.data(), length);
    HBArray out;
    InflatePayload(payload, out);
    benchmark::DoNotOptimize(out);
    i = (i * 7919 + 1) % f.container.siteIds.size();
  }
}
BENCHMARK(BM_RecordReadPeer);

void BM_ItemOfSiteId(benchmark::State& state) {
  TFixture& f = Fixture();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.structure->ReadItemFromSiteID(f.container.siteIds[i]));
    i = (i * 7919 + 1) % f.container.siteIds.size();
  }
}
BENCHMARK(BM_ItemOfSiteId);

// A result tree of 100 hits with their ancestors.
void BM_TreeOfHits(benchmark::State& state) {
  TFixture& f = Fixture();
  TStringList hits;
  // Steps of 37 spread the hits: the last is 99 * 37 = 3663, before any wrap if there are more ids
  // than that.
  for (size_t i = 0; i < 100; ++i)
    hits.Add("mainbook/mainbook/" + std::to_string(f.container.siteIds[i * 37 % f.container.siteIds.size()]));
  for (auto _ : state) benchmark::DoNotOptimize(f.structure->readTreeFromSiteIDs(&hits, nullptr, true, false));
}
BENCHMARK(BM_TreeOfHits);

// One hit at the foot of a chain of ancestors as deep as the reader follows: the time per
// level should not grow with the depth.
void BM_TreeOfDeepHit(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  // One folder per depth keeps the two runs' files apart.
  const std::string folder = plat::PrivateTempFolder() + "chain" + std::to_string(depth) + "/";
  plat::CreateFolders(folder);
  HBArray bytes = publisher::EncodeItemRecord(TQLDBItem());
  int32_t last = -1;
  // Runs to depth inclusive, so depth 4 writes five items, levels 0 to 4.
  for (int i = 0; i <= depth; ++i) {
    TQLDBItem item;
    item.Title = "Ebene " + std::to_string(i);
    item.Level = i;
    item.ParentID = last;
    // Taken before the record is appended, so it is the offset where this item starts, and the
    // next item's ParentID.
    last = static_cast<int32_t>(bytes.size());
    HBArray record = publisher::EncodeItemRecord(item);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  plat::WriteFileAtomic(folder + "QLDB_b.dat",
                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  TQLDBReader reader(folder + "b", "b");
  TStringList resolved;
  resolved.Add("b/" + bookfiles::Zero12(last));
  for (auto _ : state) benchmark::DoNotOptimize(reader.readTreeFromSiteIDs(nullptr, &resolved, false, false));
  // Counts levels as items, which makes the rates of both depths comparable.
  state.SetItemsProcessed(state.iterations() * (depth + 1));
}
BENCHMARK(BM_TreeOfDeepHit)->Arg(kMaxTreeDepth / 4)->Arg(kMaxTreeDepth);

}  // namespace
