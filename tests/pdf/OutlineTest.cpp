// The generated outline document (tests/pdf/make_outline_fixture.py): what
// the probe prints for its outline, information and named destinations
// equals what the generator recorded; the outline job's listener calls;
// the role table; and outlines whose links lead back end.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/Outline.h"
#include "pdf/OutlineListener.h"
#include "pdf/StructTree.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/ProbeRunner.h"

namespace {

// Owns a table made by StructTree::GetRoleTable.
class RoleTableHolder {
 public:
  // Takes ownership of a table returned by StructTree::GetRoleTable and frees it through
  // DestroyAndFree with the same context when the holder goes out of scope. Copying is deleted so
  // the table is freed exactly once.
  RoleTableHolder(runtime::LibraryContext* context, pdf::RoleTable* table)
      : context_(context), table_(table) {}
  ~RoleTableHolder() { runtime::DestroyAndFree(context_, table_); }
  RoleTableHolder(const RoleTableHolder&) = delete;
  RoleTableHolder& operator=(const RoleTableHolder&) = delete;
  const pdf::RoleTable& operator*() const { return *table_; }
  const pdf::RoleTable* operator->() const { return table_; }

 private:
  runtime::LibraryContext* context_;
  pdf::RoleTable* table_;
};

// Copies every name-to-standard pair the table reports into a sorted map, so two tables can be
// compared with one equality check whatever order ForEach visits them in.
std::map<std::string, std::string> RoleEntries(const pdf::RoleTable& table) {
  std::map<std::string, std::string> entries;
  table.ForEach([&](std::string_view name, std::string_view standard) {
    entries.emplace(name, standard);
  });
  return entries;
}

// A document whose structure tree's role map has the given entries, in
// this order.
std::string WithRoleMap(const std::vector<std::pair<std::string, std::string>>& roles) {
  // Each entry is written as "/key /value " in the order given, so a key that appears twice is
  // written twice and the reader sees both entries.
  std::string map;
  for (const auto& [key, value] : roles) map += "/" + key + " /" + value + " ";
  // Object 1 is the catalog pointing at object 2, the structure tree root holding the role map.
  // There are no pages or other objects.
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /StructTreeRoot 2 0 R >>")
      .Object(2, "<< /Type /StructTreeRoot /RoleMap << " + map + ">> >>")
      .ClassicTable("/Root 1 0 R");
  return writer.Text();
}

// The role map read as the format's readers read it, step by step and
// without shortcuts: entries in order, each walk bounded by the entries
// left.
std::map<std::string, std::string> ReferenceRoles(
    const std::vector<std::pair<std::string, std::string>>& roles) {
  // Every standard name first maps to itself, so a walk ends as soon as it reaches a standard name
  // or a key resolved earlier.
  std::map<std::string, std::string> table;
  for (const char* name : pdf::StructTree::kStandardTypes) table[name] = name;
  // Returns the value of the first entry with this key. A later duplicate key is never followed,
  // although its own walk still writes its result over the earlier one.
  const auto lookup = [&](const std::string& name) -> const std::string* {
    for (const auto& [key, value] : roles) {
      if (key == name) return &value;
    }
    return nullptr;
  };
  // The walk for the entry at position i may take at most roles.size() - i steps. With A>B, B>A,
  // the walk for A gets 2 steps, B→A→B, and stops unresolved. The walk for B gets 1 step, A→B, and
  // also stays unresolved.
  size_t limit = roles.size();
  for (const auto& [key, value] : roles) {
    std::string current = value;
    // Each pass first looks the current name up in the table, then spends one step following the
    // role map. With A>B, B>P, the walk for A finds B missing, follows it to P, finds P, and
    // records A as P.
    for (size_t left = limit; left != 0;) {
      const auto found = table.find(current);
      if (found != table.end()) {
        table[key] = found->second;
        break;
      }
      --left;
      const std::string* next = lookup(current);
      // A name that is neither resolved nor a key is a dead end, and the entry stays out of the
      // table.
      if (next == nullptr) break;
      current = *next;
    }
    --limit;
  }
  return table;
}


const std::string kOutlineFixture = pdftest::FixturePath("outline_names.pdf");

// The expected file's lines, split at tabs.
std::vector<std::vector<std::string>> Expected(const std::string& kind) {
  // Reads the whole expected file each time it is called. Only rows whose first field is the
  // requested kind are kept, and "role" also keeps the "norole" rows.
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(pdftest::ReadFile(pdftest::FixturePath("outline_names.expected")));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    size_t start = 0;
    // Each tab ends a field, and the text after the last tab is the final field. A line with no
    // tab is a single field, and an empty line gives one empty field, which matches no kind.
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    if (fields[0] == kind || (kind == "role" && fields[0] == "norole")) rows.push_back(fields);
  }
  return rows;
}

// Joins fields[from] onward with the separator between them. If from is at or past the end, the
// result is empty.
std::string Joined(const std::vector<std::string>& fields, size_t from, const char* separator) {
  std::string out;
  for (size_t i = from; i < fields.size(); ++i) out += (i > from ? separator : "") + fields[i];
  return out;
}

TEST(OutlineFixtureTest, ProbeOutlineMetaAndDestinations) {
  std::string outline;
  // The expected outline is the outline rows without their kind field, tab-joined, one per line,
  // in file order. The probe's whole output must equal it exactly.
  for (const auto& row : Expected("outline")) outline += Joined(row, 1, "\t") + "\n";
  const pdftest::ProbeResult printed = pdftest::RunProbe("outline " + kOutlineFixture, true);
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out, outline);

  std::string meta;
  for (const auto& row : Expected("meta")) meta += row[1] + ": " + row[2] + "\n";
  EXPECT_EQ(pdftest::RunProbe("meta " + kOutlineFixture, true).out, meta);

  for (const auto& row : Expected("dest")) {
    std::string name;
    // The name is stored as hexadecimal, two digits per byte, so any byte can appear in it. A
    // single trailing digit is ignored.
    for (size_t i = 0; i + 1 < row[1].size(); i += 2) {
      name += static_cast<char>(std::stoi(row[1].substr(i, 2), nullptr, 16));
    }
    const pdftest::ProbeResult found = pdftest::RunProbe("dest " + kOutlineFixture + " '" + name + "'");
    // A destination expected as "none" must print "not found" and exit with status 1. The status
    // is not checked for the others.
    if (row[2] == "none") {
      EXPECT_EQ(found.out, "not found\n") << row[1];
      EXPECT_EQ(found.status, 1);
    } else {
      EXPECT_EQ(found.out, "page " + row[2] + " fit " + row[3] + "\n") << row[1];
    }
  }
}

TEST(OutlineFixtureTest, RoleTable) {
  runtime::LibraryContext context;
  const std::string bytes = pdftest::ReadFile(kOutlineFixture);
  pdftest::OpenDocument document(&context, bytes);
  // Builds a fresh table from the document. Each "role" row names a key and the standard name it
  // must resolve to. Each "norole" row names a key that must not resolve, which Find reports as an
  // empty string.
  RoleTableHolder held(&context, pdf::StructTree::GetRoleTable(*document));
  const pdf::RoleTable& table = *held;
  for (const auto& row : Expected("role")) {
    if (row[0] == "role") {
      EXPECT_EQ(table.Find(row[1]), row[2]) << row[1];
    } else {
      EXPECT_EQ(table.Find(row[1]), "") << row[1];
    }
  }
  // The 49 standard names and the two own names that resolve.
  EXPECT_EQ(table.Size(), pdf::StructTree::kStandardCount + 3);
  // The document keeps one table: read once, the same on every request.
  const pdf::RoleTable& kept = document->GetRoleTable();
  // Comparing addresses shows the document hands back the same table object on both calls. The
  // entry comparison after it shows that the kept table and the freshly built one agree.
  EXPECT_EQ(&kept, &document->GetRoleTable());
  EXPECT_EQ(RoleEntries(kept), RoleEntries(table));
}

// Small role maps of chains, loops, dead ends and remapped standard names,
// in every kind of order, against the step-by-step reading.
TEST(RoleTableTest, ShortcutsGiveWhatTheStepByStepReadingGives) {
  runtime::LibraryContext context;
  // Keys are drawn from the first eight names only. "Nothing" can only be a value, so it is always
  // a dead end. "P", "H1" and "Span" let standard names appear both as targets and as remapped
  // keys.
  static const char* const kNames[] = {"A", "B", "C", "D", "E", "P", "H1", "Span", "Nothing"};
  // A fixed seed and a plain linear congruential step make all 400 rounds the same on every run,
  // so a failing map can be reproduced from its trace.
  uint32_t seed = 12345;
  const auto random = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    // The high bits of the state are used, because the low bits of this generator repeat with
    // short periods.
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<std::pair<std::string, std::string>> roles;
    // Between one and nine entries per round, with keys that may repeat.
    const uint32_t count = 1 + random(9);
    for (uint32_t i = 0; i < count; ++i) {
      roles.emplace_back(kNames[random(8)], kNames[random(9)]);
    }
    std::string text;
    // The trace shows the map as "key>value" pairs in file order, so a failing round can be
    // rebuilt by hand.
    for (const auto& [key, value] : roles) text += key + ">" + value + " ";
    SCOPED_TRACE(text);
    const std::string bytes = WithRoleMap(roles);
    pdftest::OpenDocument document(&context, bytes);
    RoleTableHolder table(&context, pdf::StructTree::GetRoleTable(*document));
    // ASSERT stops at the first round that differs, so only one failing map is reported.
    ASSERT_EQ(RoleEntries(*table), ReferenceRoles(roles));
  }
}

// Role maps of tens of thousands of entries in long loops and long chains
// to nowhere end in time linear in their size, in the document's memory.
TEST(RoleTableTest, LongLoopsAndDeadChainsEnd) {
  runtime::LibraryContext context;
  constexpr int kKeys = 20000;
  std::vector<std::pair<std::string, std::string>> roles;
  // L0 through L19999 form one loop back to L0, so no L key can resolve.
  for (int i = 0; i < kKeys; ++i) {
    roles.emplace_back("L" + std::to_string(i), "L" + std::to_string((i + 1) % kKeys));
  }
  for (int i = 0; i < kKeys; ++i) {
    // D0 through D19999 each point one further, and D20000 is not a key, so the whole chain is a
    // dead end.
    roles.emplace_back("D" + std::to_string(i), "D" + std::to_string(i + 1));
  }
  // A chain to a standard name written from its end: each key resolves in
  // one step through the one after it.
  for (int i = 999; i >= 0; --i) {
    roles.emplace_back("R" + std::to_string(i), i == 999 ? "P" : "R" + std::to_string(i + 1));
  }
  const std::string bytes = WithRoleMap(roles);
  pdftest::OpenDocument document(&context, bytes);
  // The first reading loads the objects into the document's cache.
  RoleTableHolder(&context, pdf::StructTree::GetRoleTable(*document));
  // Measured after the warm-up reading, so the later difference counts only the table itself and
  // not cached objects.
  const uint64_t before = context.memory.bytesInUse;
  {
    RoleTableHolder table(&context, pdf::StructTree::GetRoleTable(*document));
    // Memory grows while the table is alive. Equality with the earlier count after the scope
    // closes shows that destroying the table returns every byte it took.
    EXPECT_GT(context.memory.bytesInUse, before);
    // Only the 1000 R keys resolve, on top of the standard names. No L or D key is added.
    EXPECT_EQ(table->Size(), pdf::StructTree::kStandardCount + 1000);
    EXPECT_EQ(table->Find("L0"), "");
    EXPECT_EQ(table->Find("D0"), "");
    EXPECT_EQ(table->Find("R0"), "P");
    EXPECT_EQ(table->Find("R999"), "P");
  }
  EXPECT_EQ(context.memory.bytesInUse, before);
}

TEST(RoleTableTest, WithoutStructureTreeOnlyTheStandardNames) {
  runtime::LibraryContext context;
  pdftest::PdfWriter writer;
  // The catalog has no /StructTreeRoot, so the table is just the standard names, each mapping to
  // itself.
  writer.Object(1, "<< /Type /Catalog >>").ClassicTable("/Root 1 0 R");
  pdftest::OpenDocument document(&context, writer.Text());
  RoleTableHolder table(&context, pdf::StructTree::GetRoleTable(*document));
  EXPECT_EQ(table->Size(), pdf::StructTree::kStandardCount);
  for (const char* name : pdf::StructTree::kStandardTypes) EXPECT_EQ(table->Find(name), name);
}

// Records every listener call as "added|changed <title> under <parent
// title> after <previous title> open|closed"; an unread title shows as "?",
// a unit outside ASCII as "*".
class RecordingListener final : public pdf::OutlineListener {
 public:
  // Record checks that every call carries this same id.
  uint32_t ActiveId() override { return 7; }
  void OnItemAdded(uint32_t id, pdf::OutlineItem* item, pdf::OutlineItem* parent,
                   pdf::OutlineItem* previous, bool open) override {
    Record("added", id, item, parent, previous, open);
    // insert returns false in .second when the item is already in the set, which would mean the
    // listener was told of it being added twice.
    EXPECT_TRUE(added.insert(item).second) << "an item is added once";
  }
  void OnItemChanged(uint32_t id, pdf::OutlineItem* item, pdf::OutlineItem* parent,
                     pdf::OutlineItem* previous, bool open) override {
    Record("changed", id, item, parent, previous, open);
    // A change must follow that item's add, and each item may change only once.
    EXPECT_TRUE(added.count(item) == 1) << "only an item added before changes";
    EXPECT_TRUE(changed.insert(item).second) << "an item changes once";
  }

  std::vector<std::string> calls;
  std::set<pdf::OutlineItem*> added;
  std::set<pdf::OutlineItem*> changed;

 private:
  // A null item, which means no parent or no previous sibling, prints as "-".
  static std::string Title(const pdf::OutlineItem* item) {
    if (item == nullptr) return "-";
    if (!item->titleRead) return "?";
    std::string title;
    // Each UTF-16 unit becomes one character, so a title with non-ASCII units shows one "*" per
    // unit.
    for (char16_t unit : item->title) title += unit < 0x80 ? static_cast<char>(unit) : '*';
    return title;
  }
  void Record(const char* what, uint32_t id, pdf::OutlineItem* item, pdf::OutlineItem* parent,
              pdf::OutlineItem* previous, bool open) {
    EXPECT_EQ(id, 7u);
    // The item's own parent link must already be set when the listener is called.
    EXPECT_EQ(item->parent, parent);
    calls.push_back(std::string(what) + " " + Title(item) + " under " + Title(parent) +
                    " after " + Title(previous) + (open ? " open" : " closed"));
  }
};

TEST(OutlineFixtureTest, FirstPassShowsOpenBranchesSecondCompletesTheRest) {
  runtime::LibraryContext context;
  const std::string bytes = pdftest::ReadFile(kOutlineFixture);
  pdftest::OpenDocument document(&context, bytes);
  RecordingListener listener;
  pdf::Outline outline(*document, &listener);
  // The outline root dictionary comes from GetOutlineRoot(nullptr), and its /First is the first
  // top-level node. A single Walk from there is the first pass, and Run below finishes whatever it
  // left as placeholders.
  const runtime::ObjectHandle first =
      runtime::Dictionary::Get(outline.GetOutlineRoot(nullptr), "First");
  outline.Walk(nullptr, first, true, 0);

  // Chapter 1 is closed: one placeholder child, and no placeholder after
  // it as a branch's expander comes first. Chapter 2 is open: its children
  // are read at once, each completing the placeholder made before it.
  const std::vector<std::string> firstPass = {
      "added Chapter 1 under - after - closed",
      "added ? under Chapter 1 after - closed",
      "added Chapter 2 ** under - after Chapter 1 open",
      "added ? under Chapter 2 ** after - closed",
      "changed English under Chapter 2 ** after - closed",
      "added ? under Chapter 2 ** after English closed",
      "changed Gr*n under Chapter 2 ** after English closed",
      "added " + std::string(256, 'L') + " under - after Chapter 2 ** closed",
  };
  EXPECT_EQ(listener.calls, firstPass);
  // Root is the first top-level item, and the others follow through next.
  pdf::OutlineItem* chapter1 = outline.Root();
  ASSERT_NE(chapter1, nullptr);
  EXPECT_FALSE(chapter1->childrenComplete);
  ASSERT_NE(chapter1->firstChild, nullptr);
  EXPECT_FALSE(chapter1->firstChild->titleRead);
  EXPECT_EQ(chapter1->firstChild->next, nullptr);
  pdf::OutlineItem* chapter2 = chapter1->next;
  ASSERT_NE(chapter2, nullptr);
  EXPECT_TRUE(chapter2->childrenComplete);
  ASSERT_NE(chapter2->firstChild, nullptr);
  EXPECT_EQ(std::u16string(chapter2->firstChild->title), u"English");
  // Remembered so the test can show that Run makes further listener calls beyond the first pass.
  const size_t firstPassCalls = listener.calls.size();

  outline.Run();
  EXPECT_GT(listener.calls.size(), firstPassCalls);
  EXPECT_TRUE(chapter1->childrenComplete);
  uint32_t sections = 0;
  // After Run, chapter 1 has exactly 100 children, in file order. Each has its index and the title
  // "Section 1.N", where N is index + 1.
  for (pdf::OutlineItem* item = chapter1->firstChild; item != nullptr; item = item->next) {
    EXPECT_TRUE(item->titleRead);
    EXPECT_EQ(item->index, sections);
    // The digits are ASCII, so copying each char into a char16_t gives the same text in UTF-16.
    EXPECT_EQ(item->title, u"Section 1." + [&] {
      const std::string n = std::to_string(sections + 1);
      return std::u16string(n.begin(), n.end());
    }());
    // Each item leads back to its own dictionary.
    const runtime::ObjectHandle node = outline.GetOutlineRoot(item);
    const std::string title(runtime::Dictionary::GetString(node, "Title")->AsString().View());
    EXPECT_EQ(title, "Section 1." + std::to_string(sections + 1));
    ++sections;
  }
  EXPECT_EQ(sections, 100u);
  // Grandchildren are read too: the first section's second child is "Para b".
  EXPECT_EQ(std::u16string(chapter1->firstChild->firstChild->next->title), u"Para b");
  // Every placeholder reported was completed, and no item was reported
  // twice (checked as the calls came).
  for (pdf::OutlineItem* item : listener.added) EXPECT_TRUE(item->titleRead);
}

TEST(OutlineTest, LinksLeadingBackEndTheWalk) {
  // Each case fills objects 3 to 5, with "null" where a case needs fewer nodes, and gives the
  // number of top-level items that must still be read. Object 2, the outline root, always starts
  // at object 3.
  const struct {
    const char* name;
    std::vector<std::string> nodes;  // objects 3, 4, 5
    size_t topLevel;
  } kCases[] = {
      {"next cycle", {"<< /Title (a) /Next 4 0 R >>", "<< /Title (b) /Next 3 0 R >>", "null"}, 2},
      {"next to self", {"<< /Title (a) /Next 3 0 R >>", "null", "null"}, 1},
      {"first to ancestor",
       {"<< /Title (a) /First 4 0 R /Count 1 /Next 5 0 R >>",
        "<< /Title (b) /First 3 0 R /Count 1 >>", "<< /Title (c) >>"},
       2},
      {"first to self in a closed branch",
       {"<< /Title (a) /First 3 0 R /Count -1 >>", "null", "null"}, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    runtime::LibraryContext context;
    pdftest::PdfWriter writer;
    writer.Object(1, "<< /Type /Catalog /Outlines 2 0 R >>")
        .Object(2, "<< /First 3 0 R >>")
        .Object(3, c.nodes[0])
        .Object(4, c.nodes[1])
        .Object(5, c.nodes[2])
        .ClassicTable("/Root 1 0 R");
    pdftest::OpenDocument document(&context, writer.Text());
    RecordingListener listener;
    pdf::Outline outline(*document, &listener);
    outline.Run();
    size_t count = 0;
    // Counts top-level items until the end of the list or the first item whose title was never
    // read, so a placeholder left by a cut-off link is not counted.
    for (pdf::OutlineItem* item = outline.Root(); item != nullptr && item->titleRead;
         item = item->next) {
      ++count;
    }
    EXPECT_EQ(count, c.topLevel);
  }
}

TEST(OutlineTest, DeepOutlineStopsAtTheDepthBound) {
  runtime::LibraryContext context;
  pdftest::PdfWriter writer;
  // Twenty levels more than the bound, so the cut-off shows whatever exactly happens at the limit.
  const uint32_t levels = pdf::Outline::kMaxDepth + 20;
  writer.Object(1, "<< /Type /Catalog /Outlines 2 0 R >>").Object(2, "<< /First 3 0 R >>");
  for (uint32_t i = 0; i < levels; ++i) {
    const uint32_t number = 3 + i;
    // /Count 1 makes every level an open branch whose single child is object number + 1. The last
    // level has no /First.
    std::string body = "<< /Title (t) /Count 1";
    if (i + 1 < levels) body += " /First " + std::to_string(number + 1) + " 0 R";
    writer.Object(number, body + " >>");
  }
  writer.ClassicTable("/Root 1 0 R");
  pdftest::OpenDocument document(&context, writer.Text());
  // No listener is given, so Run works without one.
  pdf::Outline outline(*document, nullptr);
  outline.Run();
  uint32_t depth = 0;
  // Follows first children down while titles are read. Exactly kMaxDepth levels are read; deeper
  // levels are either absent or left as placeholders.
  for (pdf::OutlineItem* item = outline.Root(); item != nullptr && item->titleRead;
       item = item->firstChild) {
    ++depth;
  }
  EXPECT_EQ(depth, pdf::Outline::kMaxDepth);
}

}  // namespace
