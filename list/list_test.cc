// The list container: order after front and middle insertions walked both
// ways, the ends found from an element alone, destruction order, and the
// immediate out-of-memory exit.
#include "list/list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An element holding one character, so a walk can be read as a string.
char* make(char c) {
  auto* e = static_cast<char*>(list_alloc_node(1));
  *e = c;
  return e;
}

std::string walk_forward(List* list) {
  std::string s;
  for (void* e = list_first(list); e; e = list_next(e))
    s += *static_cast<char*>(e);
  return s;
}

std::string walk_backward(List* list) {
  std::string s;
  for (void* e = list_last(list); e; e = list_prev(e))
    s += *static_cast<char*>(e);
  return s;
}

std::vector<char> visited;
void record_and_free(void* element) {
  visited.push_back(*static_cast<char*>(element));
  list_free_node(element);
}

}  // namespace

TEST(List, EmptyListHasNoEndsAndDestroysWithoutCallbacks) {
  List* list = list_create();
  EXPECT_EQ(list_first(list), nullptr);
  EXPECT_EQ(list_last(list), nullptr);
  EXPECT_EQ(list->count, 0);
  visited.clear();
  list_destroy(list, record_and_free);
  EXPECT_TRUE(visited.empty());
}

TEST(List, SingleElementIsBothEndsWithNoNeighbours) {
  List* list = list_create();
  char* a = make('a');
  list_insert_after(list, a, list_front(list));
  EXPECT_EQ(list_first(list), a);
  EXPECT_EQ(list_last(list), a);
  EXPECT_EQ(list_next(a), nullptr);
  EXPECT_EQ(list_prev(a), nullptr);
  list_destroy(list, list_free_node);
}

TEST(List, FrontInsertionReversesAndMiddleInsertionKeepsBothDirections) {
  List* list = list_create();
  char* a = make('a');
  char* b = make('b');
  char* c = make('c');
  for (char* e : {a, b, c}) list_insert_after(list, e, list_front(list));
  EXPECT_EQ(walk_forward(list), "cba");
  EXPECT_EQ(walk_backward(list), "abc");
  EXPECT_EQ(list_next(c), b);
  EXPECT_EQ(list_prev(a), b);

  list_insert_after(list, make('m'), b);  // between b and a
  list_insert_after(list, make('z'), a);  // after the last
  EXPECT_EQ(walk_forward(list), "cbmaz");
  EXPECT_EQ(walk_backward(list), "zambc");
  EXPECT_EQ(list->count, 5);
  list_destroy(list, list_free_node);
}

TEST(List, ElementDataIsAlignedForAnyRecord) {
  List* list = list_create();
  for (uint16_t size : {1, 3, 93, 1000}) {
    void* e = list_alloc_node(size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(e) % alignof(std::max_align_t),
              0u)
        << size;
    std::memset(e, 0x5A, size);  // the whole requested size is usable
    list_insert_after(list, e, list_front(list));
  }
  list_destroy(list, list_free_node);
}

TEST(List, DestroyVisitsFirstToLastAndSurvivesFreeingCallback) {
  List* list = list_create();
  for (char c : std::string("edcba"))
    list_insert_after(list, make(c), list_front(list));
  visited.clear();
  list_destroy(list, record_and_free);  // ASan sees any use after free
  EXPECT_EQ(std::string(visited.begin(), visited.end()), "abcde");
}

// Elements of every size, many slabs' worth, released in an order unlike
// their allocation and allocated again among the survivors: every element
// keeps its bytes and its neighbours, the largest one included.
TEST(List, ElementsOfEverySizeKeepTheirBytesAcrossSlabs) {
  struct Held {
    unsigned char* data;
    uint16_t size;
    unsigned char fill;
  };
  std::vector<Held> held;
  List* list = list_create();
  auto add = [&](uint16_t size) {
    auto* e = static_cast<unsigned char*>(list_alloc_node(size));
    unsigned char fill = static_cast<unsigned char>(held.size() * 7 + 1);
    std::memset(e, fill, size);
    held.push_back({e, size, fill});
  };
  for (int i = 0; i < 3000; ++i) add(uint16_t(1 + (i * 37) % 300));
  add(65535);
  add(1);
  for (std::size_t i = 0; i < held.size(); i += 3) {
    list_free_node(held[i].data);
    held[i].data = nullptr;
  }
  for (int i = 0; i < 2000; ++i) add(uint16_t(93));
  for (const Held& h : held) {
    if (!h.data) continue;
    for (uint16_t j = 0; j < h.size; ++j) ASSERT_EQ(h.data[j], h.fill);
    list_insert_after(list, h.data, list_front(list));
  }
  std::size_t count = 0;
  for (void* e = list_first(list); e; e = list_next(e)) ++count;
  EXPECT_EQ(count, held.size() - (3002 + 2) / 3);
  list_destroy(list, list_free_node);
}

namespace {

bool fail_all(std::size_t) { return true; }
bool fail_large(std::size_t bytes) { return bytes > 200; }
void hook() {
  const char text[] = "hook ran\n";
  ssize_t n = write(STDERR_FILENO, text, sizeof text - 1);
  (void)n;
}
// Runs only if the end went through exit(): it would change the status to 7.
void atexit_handler() { _exit(7); }

void fail_create() {
  std::atexit(atexit_handler);
  list_out_of_memory_hook = hook;
  list_fail_allocation = fail_all;
  list_create();
}

void fail_node() {
  std::atexit(atexit_handler);
  list_out_of_memory_hook = hook;
  list_fail_allocation = fail_large;
  list_create();  // small enough to succeed
  list_alloc_node(500);
}

}  // namespace

TEST(ListDeathTest, OutOfMemoryEndsAtOnceWithStatus3) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    void (*run)();
    const char* stderr_pattern;
  };
  const Case cases[] = {
      {fail_create, "^Insufficient memory to allocate list\nhook ran\n$"},
      {fail_node, "^Not enough memory to allocate list node\\.\nhook ran\n$"},
  };
  for (const Case& c : cases) {
    // Status 3 (not 7) shows the atexit handler never ran.
    EXPECT_EXIT(c.run(), testing::ExitedWithCode(3), c.stderr_pattern);
  }
}
