// The list container. Elements are carved in order from slabs of 128 KiB:
// a link header padded to the strictest alignment, then the caller's data.
// This file is the one place where the list allocates, so the out-of-memory
// exit lives here.
#include "list/list.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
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

// A slab starts with this header and is aligned to its size, so an element
// finds its slab by masking its address. It counts the elements still in
// use; the last one released returns the slab (or, for the slab being
// carved, starts it over). 100,000 headlines take 86 slabs in place of
// 100,000 blocks of the C library's, each touched for the first time.
struct Slab {
  std::size_t live;  // elements allocated and not yet released
  std::size_t used;  // bytes carved, this header included
};
constexpr std::size_t slab_size = 128 * 1024;  // holds any element (64 KiB)
constexpr std::size_t slab_header =
    (sizeof(Slab) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
    alignof(std::max_align_t);

Slab* current_slab = nullptr;

Slab* slab_of(ListNode* node) {
  return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(node) &
                                 ~std::uintptr_t(slab_size - 1));
}

// A fresh slab, its pages mapped in one go (the kernel fills them faster than
// one fault at a time); null when memory is short.
Slab* new_slab() {
  // Twice the size, so that an aligned slab lies inside; the rest goes back.
  void* mapped = mmap(nullptr, 2 * slab_size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(mapped);
  std::uintptr_t aligned = (start + slab_size - 1) & ~(slab_size - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  std::uintptr_t end = start + 2 * slab_size;
  if (end > aligned + slab_size)
    munmap(reinterpret_cast<void*>(aligned + slab_size),
           end - (aligned + slab_size));
  auto* slab = reinterpret_cast<Slab*>(aligned);
#ifdef MADV_POPULATE_WRITE
  madvise(slab, slab_size, MADV_POPULATE_WRITE);  // older kernels: no-op
#endif
  slab->live = 0;
  slab->used = slab_header;
  return slab;
}

// |bytes| (a multiple of the alignment, at most a slab less its header)
// from the current slab, or from a new one when it has no room left.
ListNode* carve(std::size_t bytes) {
  if (list_fail_allocation && list_fail_allocation(bytes)) return nullptr;
  if (!current_slab || slab_size - current_slab->used < bytes) {
    Slab* slab = new_slab();
    if (!slab) return nullptr;
    if (current_slab && current_slab->live == 0)
      munmap(current_slab, slab_size);
    current_slab = slab;
  }
  auto* node = reinterpret_cast<ListNode*>(
      reinterpret_cast<char*>(current_slab) + current_slab->used);
  current_slab->used += bytes;
  ++current_slab->live;
  return node;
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
  constexpr std::size_t align = alignof(std::max_align_t);
  std::size_t bytes = (header_size + size + align - 1) / align * align;
  ListNode* node = carve(bytes);
  if (!node) out_of_memory("Not enough memory to allocate list node.\n");
  node->next = nullptr;
  node->prev = nullptr;
  return data_of(node);
}

void list_free_node(void* element) {
  Slab* slab = slab_of(node_of(element));
  if (--slab->live > 0) return;
  if (slab == current_slab)
    slab->used = slab_header;  // carve it again from the start
  else
    munmap(slab, slab_size);
}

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
