/*
 * Checks the dictionary and array accessors over values built in a ValueStore, with references
 * resolved through FakeResolver's numbered objects. The fixture builds values with short helpers
 * and wraps each one in an ObjectHandle whose backing copy it keeps alive, so accessors can
 * resolve references and hold store counts. The tests cover the linear key walk and its shape
 * checks, inline-image abbreviations, typed getters with defaults against their required forms,
 * and array index checks. They also check store reference counts after a throw, and that
 * DictionaryIndex answers every key as the walk does. Errors are compared through RaisedCode,
 * which yields the raised code or nothing.
 */
#include "runtime/objects/Dictionary.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/errors/ErrorTrap.h"
#include "tests/support/RaisedCode.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/objects/DictionaryIndex.h"
#include "runtime/objects/ValueStore.h"

namespace runtime {
namespace {

using testsupport::RaisedCode;

// Stands in for the document: object n is a value kept in its own store.
class FakeResolver : public ReferenceResolver {
 public:
  // Resolved objects hand out this store, so its count is separate from the fixture's store.
  explicit FakeResolver(LibraryContext* context)
      : store_(StoreRef::Adopt(context, ValueStore::New(context))) {}
  void Define(uint32_t number, const ObjectValue& value) { objects_[number] = value; }
  // Each call is counted, and an unknown number gives an empty handle. The handle points into the
  // map, and std::map keeps node addresses stable when other numbers are defined later.
  ObjectHandle Resolve(LibraryContext* context, const ObjectReference& reference) override {
    ++resolved;
    auto found = objects_.find(reference.number);
    if (found == objects_.end()) return ObjectHandle();
    return ObjectHandle(context, &found->second, store_.Get(), this);
  }
  ValueStore& Store() { return *store_; }
  int resolved = 0;

 private:
  StoreRef store_;
  std::map<uint32_t, ObjectValue> objects_;
};

class DictionaryTest : public ::testing::Test {
 protected:
  // Entries are a flat key, value, key, value list, and the count passed is the number of entries,
  // not pairs, so odd counts can be built.
  ObjectValue Dict(std::initializer_list<ObjectValue> entries) {
    return store->Dictionary(entries.begin(), static_cast<uint32_t>(entries.size()));
  }
  ObjectValue Name(const char* text) { return store->Name(text); }
  ObjectValue Int(int32_t value) { return ObjectValue::Integer(value); }
  // A handle on a value kept alive by the fixture's store.
  ObjectHandle Handle(const ObjectValue& value) {
    // std::deque::push_back never moves earlier elements, so handles made by earlier calls stay
    // valid.
    kept.push_back(value);
    return ObjectHandle(&context, &kept.back(), store.Get(), &resolver);
  }

  LibraryContext context;
  // Declared after context, so the store is built after it and destroyed before it.
  StoreRef store = StoreRef::Adopt(&context, ValueStore::New(&context));
  FakeResolver resolver{&context};
  std::deque<ObjectValue> kept;
};

TEST_F(DictionaryTest, FindByNameWalksKeysAndChecksShape) {
  const ObjectValue good = Dict({Name("Type"), Name("Page"), Name("Count"), Int(3)});
  EXPECT_EQ(Dictionary::FindByName(good, "Count")->AsInteger(), 3);
  EXPECT_EQ(Dictionary::FindByName(good, "Type")->AsName().View(), "Page");
  // Absent keys, including prefixes and extensions of present ones, give
  // the shared null and do not throw.
  for (const char* absent : {"Coun", "Counts", "", "type"}) {
    // A missing key returns the address of the shared null value, which callers may compare
    // against.
    EXPECT_EQ(Dictionary::FindByName(good, absent), &kNullValue) << absent;
  }
  EXPECT_EQ(kNullValue.tag, ObjectTag::kNull);

  // The walk stops at the first match, so a fault after the match goes unseen, while a non-name
  // key met before it raises. With an odd count, the trailing lone key raises once the walk
  // reaches it, either as the wanted key or on the way to an absent one.
  struct Case {
    const char* name;
    ObjectValue dictionary;
    const char* key;
    bool raises;
  } cases[] = {
      // An integer where a key belongs raises even though the wanted key
      // comes later.
      {"non-name key before match", Dict({Int(1), Int(2), Name("K"), Int(3)}), "K", true},
      {"non-name key after match", Dict({Name("K"), Int(3), Int(1), Int(2)}), "K", false},
      {"odd count, match first", Dict({Name("K"), Int(3), Name("L")}), "K", false},
      {"odd count, key without value", Dict({Name("K"), Int(3), Name("L")}), "L", true},
      {"odd count, absent key", Dict({Name("K"), Int(3), Name("L")}), "M", true},
      {"empty", Dict({}), "K", false},
      {"not a dictionary", store->Array(nullptr, 0), "K", true},
  };
  for (const Case& c : cases) {
    // Only whether something was raised matters here, not which code.
    EXPECT_EQ(RaisedCode([&] { Dictionary::FindByName(c.dictionary, c.key); }).has_value(),
              c.raises)
        << c.name;
  }
}

TEST_F(DictionaryTest, InlineImageKeysMatchFullNamesAndAbbreviations) {
  const ObjectValue image = Dict({Name("W"), Int(8), Name("I"), ObjectValue::Boolean(true),
                                  Name("BitsPerComponent"), Int(1)});
  // With the last argument true an abbreviation such as "W" matches. With false only the full name
  // does, so the same lookup gives null.
  EXPECT_EQ(Dictionary::FindInlineImageKey(image, KeyRow::kWidth, true)->AsInteger(), 8);
  EXPECT_EQ(Dictionary::FindInlineImageKey(image, KeyRow::kWidth, false), &kNullValue);
  EXPECT_TRUE(Dictionary::FindInlineImageKey(image, KeyRow::kInterpolate, true)->AsBoolean());
  // "I" is also the abbreviation of Indexed.
  EXPECT_TRUE(Dictionary::FindInlineImageKey(image, KeyRow::kIndexed, true)->AsBoolean());
  EXPECT_EQ(Dictionary::FindInlineImageKey(image, KeyRow::kBitsPerComponent, false)->AsInteger(),
            1);
  // Lookup through a handle also accepts the abbreviation.
  EXPECT_EQ(Dictionary::GetByNamePair(Handle(image), KeyRow::kWidth)->AsInteger(), 8);
  EXPECT_STREQ(KeyNames(KeyRow::kDCTDecode).abbreviation, "DCT");
  // A row one past the last valid one must raise rather than index past the table.
  EXPECT_EQ(RaisedCode([] { KeyNames(static_cast<KeyRow>(kKeyRowCount)); }), kMalformed);
}

TEST_F(DictionaryTest, TypedAccessorsResolveAndFallBack) {
  resolver.Define(5, Int(42));
  resolver.Define(6, ObjectValue::Null());
  // Numbers are 16.16 fixed point, so 0x8000 is 0.5.
  resolver.Define(7, ObjectValue::Real(0x8000));
  const ObjectHandle dict = Handle(Dict({
      Name("Direct"), Int(3),
      Name("Indirect"), store->Reference(5, 0),
      Name("NullRef"), store->Reference(6, 0),
      Name("Missing"), store->Reference(99, 0),
      Name("Null"), ObjectValue::Null(),
      Name("Real"), store->Reference(7, 0),
      Name("Flag"), ObjectValue::Boolean(true),
      Name("Huge"), store->Overflowed(0x7FFFFFFF),
      Name("Text"), store->String("abc"),
  }));
  EXPECT_EQ(Dictionary::GetIntegerOr(dict, "Indirect", -1), 42);
  // An overflowed integer read as an integer gives its stored value back.
  EXPECT_EQ(Dictionary::GetIntegerOr(dict, "Huge", -1), 0x7FFFFFFF);
  EXPECT_EQ(Dictionary::GetInteger(dict, "Direct"), 3);
  // An integer read as a number is shifted into 16.16: 3 becomes 0x30000.
  EXPECT_EQ(Dictionary::GetNumberOr(dict, "Direct", 0), 0x30000);
  EXPECT_EQ(Dictionary::GetNumberOr(dict, "Real", 0), 0x8000);
  // As a number the overflowed value becomes 0x7FFF0000, which is 32767 in 16.16.
  EXPECT_EQ(Dictionary::GetNumberOr(dict, "Huge", 0), 0x7FFF0000);
  EXPECT_EQ(Dictionary::GetNumberByKey(dict, "Real"), 0x8000);
  EXPECT_EQ(Dictionary::GetNumberByKey(dict, "Indirect"), 42 << 16);
  EXPECT_EQ(testsupport::RaisedCode([&] { Dictionary::GetNumberByKey(dict, "Text"); }), kMalformed);
  EXPECT_TRUE(Dictionary::GetBooleanOr(dict, "Flag", false));
  EXPECT_EQ(Dictionary::GetString(dict, "Text")->AsString().View(), "abc");
  EXPECT_TRUE(Dictionary::Get(dict, "Absent").IsNull());
  // Get follows reference 5 and returns the resolved 42 rather than the reference.
  EXPECT_EQ(Dictionary::Get(dict, "Indirect")->AsInteger(), 42);

  // Absent, null, and references to null or to nothing all take the default.
  for (const char* key : {"Absent", "Null", "NullRef", "Missing"}) {
    EXPECT_EQ(Dictionary::GetIntegerOr(dict, key, -7), -7) << key;
    EXPECT_EQ(Dictionary::GetNumberOr(dict, key, 0x1234), 0x1234) << key;
    // The required form refuses them.
    EXPECT_EQ(testsupport::RaisedCode([&] { Dictionary::GetNumberByKey(dict, key); }), kMalformed) << key;
    EXPECT_FALSE(Dictionary::GetBooleanOr(dict, key, false)) << key;
    EXPECT_EQ(RaisedCode([&] { Dictionary::GetRequired(dict, key); }), kMalformed) << key;
    EXPECT_EQ(RaisedCode([&] { Dictionary::GetInteger(dict, key); }), kMalformed) << key;
  }
  // Present with the wrong type raises.
  struct Wrong {
    const char* key;
    std::function<void()> read;
  } wrong[] = {
      {"GetIntegerOr real", [&] { Dictionary::GetIntegerOr(dict, "Real", 0); }},
      {"GetNumberOr boolean", [&] { Dictionary::GetNumberOr(dict, "Flag", 0); }},
      {"GetBooleanOr integer", [&] { Dictionary::GetBooleanOr(dict, "Direct", false); }},
      {"GetName string", [&] { Dictionary::GetName(dict, "Text"); }},
      {"Get on an integer", [&] { Dictionary::Get(Dictionary::Get(dict, "Direct"), "K"); }},
  };
  for (const Wrong& w : wrong) EXPECT_EQ(RaisedCode(w.read), kMalformed) << w.key;
}

TEST_F(DictionaryTest, ArrayAccessorsCheckTheIndex) {
  resolver.Define(1, Int(10));
  const ObjectValue elements[] = {Int(5), store->Reference(1, 0), store->Name("N")};
  const ObjectHandle array = Handle(store->Array(elements, 3));
  EXPECT_EQ(Array::Count(array), 3u);
  EXPECT_EQ(Array::GetInteger(array, 0), 5);
  // Element 1 is a reference to object 1, resolved to 10.
  EXPECT_EQ(Array::GetInteger(array, 1), 10);
  EXPECT_EQ(Array::Get(array, 2)->AsName().View(), "N");
  EXPECT_EQ(RaisedCode([&] { Array::Get(array, 3); }), kMalformed);
  // The largest index must raise, not wrap around to a valid one.
  EXPECT_EQ(RaisedCode([&] { Array::Get(array, UINT32_MAX); }), kMalformed);
  EXPECT_EQ(RaisedCode([&] { Array::GetInteger(array, 2); }), kMalformed);
  // Count on a non-array raises.
  EXPECT_EQ(RaisedCode([&] { Array::Count(Handle(Int(1))); }), kMalformed);
}

TEST_F(DictionaryTest, GetArrayAtResolvesChecksAndReleasesItsTemporary) {
  const ObjectValue inner[] = {Int(1), Int(2)};
  resolver.Define(4, resolver.Store().Array(inner, 2));
  resolver.Define(6, Int(3));
  const ObjectValue elements[] = {store->Array(inner, 2), store->Reference(4, 0),
                                  store->Reference(6, 0), Int(9)};
  const ObjectHandle array = Handle(store->Array(elements, 4));
  EXPECT_EQ(Array::Count(Array::GetArrayAt(array, 0)), 2u);
  EXPECT_EQ(Array::GetInteger(Array::GetArrayAt(array, 1), 1), 2);
  // The resolver store's count is taken before the failures. Index 2 resolves to an integer, 3 is
  // an integer, and 4 is out of range. If the count is unchanged afterwards, any handle resolved
  // on the way was released when the error was raised.
  const uint32_t resolverCount = resolver.Store().refCount.Value();
  for (uint32_t index : {2u, 3u, 4u}) {
    EXPECT_EQ(RaisedCode([&] { Array::GetArrayAt(array, index); }), kMalformed) << index;
  }
  EXPECT_EQ(resolver.Store().refCount.Value(), resolverCount);
}

TEST_F(DictionaryTest, AccessorThrowLeavesStoreCountsAsBefore) {
  resolver.Define(5, resolver.Store().String("not a number"));
  const ObjectHandle dict = Handle(Dict({Name("Ref"), store->Reference(5, 0)}));
  const uint32_t ownCount = store->refCount.Value();
  const uint32_t resolverCount = resolver.Store().refCount.Value();
  EXPECT_EQ(RaisedCode([&] { Dictionary::GetIntegerOr(dict, "Ref", 0); }), kMalformed);
  EXPECT_EQ(RaisedCode([&] {
              ObjectHandle held = Dictionary::GetRequired(dict, "Ref");
              // A live handle on a resolved object holds one extra count on the resolver's store.
              EXPECT_EQ(resolver.Store().refCount.Value(), resolverCount + 1);
              // Reading a string as an integer raises, and unwinding must destroy held and drop
              // its count.
              held->AsInteger();
            }),
            kMalformed);
  EXPECT_EQ(store->refCount.Value(), ownCount);
  EXPECT_EQ(resolver.Store().refCount.Value(), resolverCount);
}

// The index answers every key as the walk does: the first of a key given
// twice, a reference resolved, an absent key as null, and a dictionary cut
// short after a key as malformed for keys it lacks.
TEST_F(DictionaryTest, AnIndexFindsWhatTheWalkFinds) {
  resolver.Define(5, ObjectValue::Integer(55));
  const std::vector<const char*> keys = {"A", "B", "Z", "G10", "G9", "G", "", "Ref", "Gone", "Tail", "Absent"};
  std::vector<ObjectValue> many;
  // Adds 300 pairs named G299 down to G0 with values 0 to 299, so G10 holds 289.
  for (int i = 0; i < 300; ++i) {
    many.push_back(store->Name(("G" + std::to_string(299 - i)).c_str()));
    many.push_back(ObjectValue::Integer(i));
  }
  for (const char* key : {"Z", "A", "G10", "B", "A", "", "Ref", "Gone"}) {
    many.push_back(store->Name(key));
    // Each value is the vector size just after its key was added. Z gets 601, A 603, G10 605, B
    // 607 and the second A 609, so the first A (603) and the first G10 (289) must win.
    many.push_back(std::string_view(key) == "Ref" ? store->Reference(5, 0)
                   : std::string_view(key) == "Gone" ? store->Reference(99, 0)
                                                     : ObjectValue::Integer(static_cast<int32_t>(many.size())));
  }
  // A lone trailing key makes the count odd. Keys found before it still answer, while Tail and
  // every key not found raise.
  std::vector<ObjectValue> cut = many;
  cut.push_back(store->Name("Tail"));
  struct Case {
    const char* name;
    ObjectValue dictionary;
  } cases[] = {
      {"empty", Dict({})},
      {"many, keys twice", store->Dictionary(many.data(), static_cast<uint32_t>(many.size()))},
      {"cut short", store->Dictionary(cut.data(), static_cast<uint32_t>(cut.size()))},
  };
  for (const Case& c : cases) {
    DictionaryIndex index(&context);
    const ObjectHandle dictionary = Handle(c.dictionary);
    // The index is built over the dictionary before any Get.
    index.Build(dictionary);
    for (const char* key : keys) {
      ObjectHandle walked;
      ObjectHandle indexed;
      // Both paths must raise the same code or neither may raise.
      EXPECT_EQ(RaisedCode([&] { indexed = index.Get(key); }), RaisedCode([&] { walked = Dictionary::Get(dictionary, key); }))
          << c.name << " " << key;
      // Ref must resolve to the integer 55 on both paths.
      EXPECT_EQ(indexed.Tag(), walked.Tag()) << c.name << " " << key;
      if (walked.Tag() == ObjectTag::kInteger) {
        EXPECT_EQ(indexed->AsInteger(), walked->AsInteger()) << c.name << " " << key;
      }
    }
  }
  // A key that is no name is refused when the index is built.
  DictionaryIndex index(&context);
  // The index rejects a non-name key at build time instead of at lookup.
  EXPECT_EQ(RaisedCode([&] { index.Build(Handle(Dict({Int(1), Int(2)}))); }), kMalformed);
}

}  // namespace
}  // namespace runtime
