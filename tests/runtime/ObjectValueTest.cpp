/*
 * Tests the tagged values made by a shared ValueStore. It covers deep copies into an arena, typed
 * readers that raise on a wrong tag, and clamping integers to 16.16 Fixed both as values and on
 * the operand stack. It also covers stored byte strings with their terminating zero, copies to C
 * strings, and freeing everything on the last store release. The fixture owns one store, adopted
 * through StoreRef for its context, and each test builds its values from it.
 */
#include "runtime/objects/ObjectValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "runtime/memory/ArenaAllocator.h"
#include "runtime/errors/ErrorTrap.h"
#include "tests/support/RaisedCode.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/objects/OperandStack.h"
#include "runtime/objects/StringValue.h"
#include "runtime/objects/ValueStore.h"

namespace runtime {
namespace {

// Runs `body` in a trap; the runtime code it raised, or nothing.
using testsupport::RaisedCode;

class ObjectValueTest : public ::testing::Test {
 protected:
  LibraryContext context;
  // Adopt takes over the new store. LastStoreReleaseFreesEveryValue shows that its memory goes
  // when the last StoreRef is released.
  StoreRef store = StoreRef::Adopt(&context, ValueStore::New(&context));
};

TEST_F(ObjectValueTest, CopyToArenaCopiesEveryBlockIntoTheArena) {
  const ObjectValue inner[] = {store->Name("Key"), store->String(std::string_view("a\0b", 3)),
                               store->Name("Ref"), store->Reference(12, 3)};
  // One value of each tag, so the copy is checked for every kind. Names, strings and references
  // sit inside the dictionary.
  const ObjectValue items[] = {ObjectValue::Null(),         ObjectValue::Boolean(true),      ObjectValue::Integer(-5),
                               ObjectValue::Real(0x18000),  store->Overflowed(0x7FFFFFFF),   store->Array(nullptr, 0),
                               store->Dictionary(inner, 4)};
  const ObjectValue source = store->Array(items, 7);
  ArenaAllocator arena(&context, 4096, 1024);
  const ObjectValue copy = ObjectValue::CopyToArena(arena, source);
  ASSERT_EQ(copy.tag, ObjectTag::kArray);
  // The copy must own a new list rather than share the source's.
  ASSERT_NE(copy.payload.list, source.payload.list);
  const ValueList& list = copy.AsArray();
  ASSERT_EQ(list.count, 7u);
  EXPECT_TRUE(list.items[0].IsNull());
  EXPECT_TRUE(list.items[1].AsBoolean());
  EXPECT_EQ(list.items[2].AsInteger(), -5);
  EXPECT_EQ(list.items[3].AsNumber(), 0x18000);
  EXPECT_EQ(list.items[4].AsInteger(), 0x7FFFFFFF);
  // The overflowed cell is copied too: the same integer at a different address.
  EXPECT_NE(list.items[4].payload.overflowed, items[4].payload.overflowed);
  EXPECT_EQ(list.items[5].AsArray().count, 0u);
  const ValueList& dict = list.items[6].AsDictionary();
  ASSERT_EQ(dict.count, 4u);
  EXPECT_EQ(dict.items[0].AsName().View(), "Key");
  // A string's bytes, an inner zero included, and the terminating zero.
  const ByteString& text = dict.items[1].AsString();
  EXPECT_NE(&text, &inner[1].AsString());
  EXPECT_EQ(text.View(), std::string_view("a\0b", 3));
  EXPECT_EQ(text.Bytes()[3], 0);
  EXPECT_EQ(dict.items[3].AsReference().number, 12u);
  EXPECT_EQ(dict.items[3].AsReference().generation, 3u);
  // The reference is a separate block in the arena, and its number and generation are carried
  // over.
  EXPECT_NE(dict.items[3].payload.reference, inner[3].payload.reference);

  // Nesting beyond the bound is refused.
  ObjectValue deep = store->Array(nullptr, 0);
  // Wraps the empty array kMaxCopyDepth + 1 more times, taking the nesting past the bound so the
  // copy raises kStackExhausted.
  for (uint32_t i = 0; i <= ObjectValue::kMaxCopyDepth; ++i) deep = store->Array(&deep, 1);
  EXPECT_EQ(RaisedCode([&] { ObjectValue::CopyToArena(arena, deep); }), kStackExhausted);
}

TEST_F(ObjectValueTest, IntegerAndNumberReadersAcceptTheirTagsOnly) {
  const ObjectValue values[] = {
      ObjectValue::Null(),         ObjectValue::Boolean(true), ObjectValue::Integer(7),
      ObjectValue::Real(0x18000),  store->Name("N"),           store->String("s"),
      store->Array(nullptr, 0),    store->Dictionary(nullptr, 0),
      store->Reference(4, 0),      store->Overflowed(0x7FFFFFFF),
  };
  for (const ObjectValue& value : values) {
    // The test takes the tags in this order: 1 boolean, 2 integer, 3 real, 4 name, 5 string, 6
    // array, 7 dictionary, 8 reference, 9 overflowed. Each reader must accept exactly its own tag,
    // and AsNumber also accepts the integer tags.
    const uint32_t tag = static_cast<uint32_t>(value.tag);
    const bool integer = tag == 2 || tag == 9;
    const bool number = integer || tag == 3;
    EXPECT_EQ(RaisedCode([&] { value.AsInteger(); }).has_value(), !integer) << tag;
    EXPECT_EQ(RaisedCode([&] { value.AsNumber(); }).has_value(), !number) << tag;
    EXPECT_EQ(RaisedCode([&] { value.AsBoolean(); }).has_value(), tag != 1) << tag;
    EXPECT_EQ(RaisedCode([&] { value.AsName(); }).has_value(), tag != 4) << tag;
    EXPECT_EQ(RaisedCode([&] { value.AsString(); }).has_value(), tag != 5) << tag;
    EXPECT_EQ(RaisedCode([&] { value.AsArray(); }).has_value(), tag != 6) << tag;
    EXPECT_EQ(RaisedCode([&] { value.AsDictionary(); }).has_value(), tag != 7) << tag;
    EXPECT_EQ(RaisedCode([&] { value.AsReference(); }).has_value(), tag != 8) << tag;
    EXPECT_EQ(value.IsNumber(), number) << tag;
  }
  // A wrong tag raises kMalformed specifically, not just some error.
  EXPECT_EQ(RaisedCode([&] { values[0].AsInteger(); }), kMalformed);
  EXPECT_EQ(values[2].AsInteger(), 7);
  EXPECT_EQ(values[3].AsNumber(), 0x18000);
  EXPECT_EQ(values[4].AsName().View(), "N");
  EXPECT_EQ(values[8].AsReference().number, 4u);
}

// Dictionary values and operands clamp integers to Fixed differently.
TEST_F(ObjectValueTest, NumberClampTables) {
  // asNumber is the 16.16 Fixed value read through AsNumber or PeekNumber, clamped to
  // 0x80000000..0x7FFF0000. popNumber is what PopNumber gives, clamped to 0x80000001..0x7FFFFFFF
  // instead. For example, 32768 reads as 0x7FFF0000 but pops as 0x7FFFFFFF, and -32768 reads as
  // 0x80000000 but pops as 0x80000001.
  struct Case {
    int32_t integer;
    uint32_t asNumber;
    uint32_t popNumber;
  } cases[] = {
      {0, 0, 0},
      {1, 0x10000, 0x10000},
      {-1, 0xFFFF0000, 0xFFFF0000},
      {32767, 0x7FFF0000, 0x7FFF0000},
      {32768, 0x7FFF0000, 0x7FFFFFFF},
      {-32767, 0x80010000, 0x80010000},
      {-32768, 0x80000000, 0x80000001},
      {-32769, 0x80000000, 0x80000001},
      {INT32_MAX, 0x7FFF0000, 0x7FFFFFFF},
      {INT32_MIN, 0x80000000, 0x80000001},
  };
  OperandStack stack(&context);
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(ObjectValue::Integer(c.integer).AsNumber()), c.asNumber)
        << c.integer;
    stack.PushInteger(c.integer);
    // PeekNumber follows AsNumber and leaves the operand, so the following PopNumber reads the
    // same integer with its own clamp.
    EXPECT_EQ(static_cast<uint32_t>(stack.PeekNumber(0)), c.asNumber) << c.integer;
    EXPECT_EQ(static_cast<uint32_t>(stack.PopNumber()), c.popNumber) << c.integer;
    // An overflowed literal reads as the integer in its cell, both ways.
    const ObjectValue overflowed = store->Overflowed(c.integer);
    EXPECT_EQ(overflowed.AsInteger(), c.integer);
    EXPECT_EQ(static_cast<uint32_t>(overflowed.AsNumber()), c.asNumber) << c.integer;
    stack.PushValue(overflowed);
    EXPECT_EQ(static_cast<uint32_t>(stack.PopNumber()), c.popNumber) << c.integer;
  }
  // -0x8000 is Fixed -0.5. A real passes through PopNumber unchanged.
  stack.PushReal(-0x8000);
  EXPECT_EQ(stack.PopNumber(), -0x8000);
  // Every push in the loop was matched by a pop.
  EXPECT_TRUE(stack.IsEmpty());
}

TEST_F(ObjectValueTest, StoredStringsKeepBytesAndATerminatingZero) {
  const char raw[] = {'a', '\0', 'b'};
  // The length of 3 counts the inner zero. The terminating zero lies at index 3, beyond the
  // length.
  const ByteString* text = store->NewByteString(std::string_view(raw, 3));
  EXPECT_EQ(text->length, 3u);
  EXPECT_EQ(text->View(), std::string_view(raw, 3));
  EXPECT_EQ(text->Bytes()[3], 0);
  const ByteString* empty = store->NewByteString("");
  EXPECT_EQ(empty->length, 0u);
  EXPECT_EQ(empty->Bytes()[0], 0);
  // A value too large for a shared chunk still lands in the store.
  std::string large(5000, 'x');
  EXPECT_EQ(store->NewByteString(large)->View(), large);
  // The large value is counted in the store's held bytes.
  EXPECT_GT(store->BytesHeld(), 5000u);
}

TEST_F(ObjectValueTest, CopyToCStringStopsAtTheFirstZero) {
  struct Case {
    ObjectValue value;
    const char* expected;
  } cases[] = {
      {store->String(std::string_view("ab\0cd", 5)), "ab"},
      {store->Name("Helvetica"), "Helvetica"},
      {store->String(""), ""},
      {store->String(std::string_view("\0", 1)), ""},
  };
  OwnedBuffer buffer(&context, &context, 0);
  for (const Case& c : cases) {
    StringValue::CopyToCString(c.value, buffer);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.Data()), c.expected);
    // The count includes the terminator, so "ab" gives 3 and an empty result gives 1.
    EXPECT_EQ(buffer.Count(), std::strlen(c.expected) + 1);
  }
  // Only strings and names can be copied. An integer raises kMalformed.
  EXPECT_EQ(RaisedCode([&] { StringValue::CopyToCString(ObjectValue::Integer(1), buffer); }),
            kMalformed);
}

TEST_F(ObjectValueTest, LastStoreReleaseFreesEveryValue) {
  const uint64_t before = context.memory.bytesInUse;
  {
    StoreRef other = StoreRef::Adopt(&context, ValueStore::New(&context));
    // 200 strings of 28 bytes each must raise the count by more than 5600 bytes.
    for (int i = 0; i < 200; ++i) other->String("some bytes that fill a chunk");
    EXPECT_GT(context.memory.bytesInUse, before + 200 * 28);
  }
  // Releasing the only reference returns the count exactly to where it started.
  EXPECT_EQ(context.memory.bytesInUse, before);
}

}  // namespace
}  // namespace runtime
