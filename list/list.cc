// The list container. Every element is one malloc'd block: a link header
// padded to the strictest alignment, then the caller's data. This file is the
// one place where the list allocates, so the out-of-memory exit lives here.
#include "list/list.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

void (*list_out_of_memory_hook)() = nullptr;
bool (*list_fail_allocation)(std::size_t bytes) = nullptr;

namespace {

// The header is padded so that the data after it is aligned for any record.
constexpr std::size_t header_size =
    (sizeof(ListNode) + alignof(std::max_align_t) - 1) /
    alignof(std::max_align_t) * alignof(std::max_align_t);

ListNode* node_of(void* element) {
  return reinterpret_cast<ListNode*>(static_cast<char*>(element) -
                                     header_size);
}

void* data_of(ListNode* node) {
  return reinterpret_cast<char*>(node) + header_size;
}

// Ends the process at once: the message, the kit's chance to put the
// terminals back, then status 3 without the end-of-program handlers (they
// would run the door's normal shut-down, which may itself allocate).
[[noreturn]] void out_of_memory(const char* message) {
  std::size_t length = std::strlen(message);
  while (length > 0) {
    ssize_t n = write(STDERR_FILENO, message, length);
    if (n <= 0) break;
    message += n;
    length -= std::size_t(n);
  }
  if (list_out_of_memory_hook) list_out_of_memory_hook();
  _exit(3);
}

void* allocate(std::size_t bytes) {
  if (list_fail_allocation && list_fail_allocation(bytes)) return nullptr;
  return std::malloc(bytes);
}

}  // namespace

List* list_create() {
  auto* list = static_cast<List*>(allocate(sizeof(List)));
  if (!list) out_of_memory("Insufficient memory to allocate list\n");
  list->count = 0;
  list->head = &list->head_sentinel;
  list->tail = &list->tail_sentinel;
  list->head_sentinel.prev = &list->head_sentinel;
  list->head_sentinel.next = &list->tail_sentinel;
  list->tail_sentinel.next = &list->tail_sentinel;
  list->tail_sentinel.prev = &list->head_sentinel;
  return list;
}

void* list_alloc_node(uint16_t size) {
  auto* node = static_cast<ListNode*>(allocate(header_size + size));
  if (!node) out_of_memory("Not enough memory to allocate list node.\n");
  node->next = nullptr;
  node->prev = nullptr;
  return data_of(node);
}

void list_free_node(void* element) { std::free(node_of(element)); }

void list_insert_after(List* list, void* element, void* position) {
  ListNode* e = node_of(element);
  ListNode* p = node_of(position);
  e->next = p->next;
  p->next = e;
  e->prev = p;
  e->next->prev = e;
  list->count = int16_t(uint16_t(list->count) + 1);  // wraps; nothing reads it
}

void* list_front(List* list) { return data_of(list->head); }

void* list_first(List* list) {
  ListNode* m = list->head->next;
  return m == list->tail ? nullptr : data_of(m);
}

void* list_last(List* list) {
  ListNode* m = list->tail->prev;
  return m == list->head ? nullptr : data_of(m);
}

// A sentinel is the one node that links to itself on its outer side, so the
// ends are found from the element alone.
void* list_next(void* element) {
  ListNode* m = node_of(element)->next;
  return m->next == m ? nullptr : data_of(m);
}

void* list_prev(void* element) {
  ListNode* m = node_of(element)->prev;
  return m->prev == m ? nullptr : data_of(m);
}

void list_destroy(List* list, void (*free_element)(void*)) {
  ListNode* node = list->head->next;
  while (node != list->tail) {
    ListNode* current = node;
    node = node->next;  // step first: the callback may release |current|
    free_element(data_of(current));
  }
  std::free(list);
}
