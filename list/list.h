// The list container: a doubly linked list of caller-sized records. Each
// element is a link header, then the caller's data, carved from slabs of
// many (list.cc); the list header holds both sentinels, which link to
// themselves on their outer side so that an element's neighbours are found
// without the list.
#pragma once

#include <cstddef>
#include <cstdint>

struct ListNode {
  ListNode* next;
  ListNode* prev;
};

struct List {
  int16_t count;  // raised on every insertion; nothing reads it
  ListNode* head;
  ListNode* tail;
  ListNode head_sentinel;
  ListNode tail_sentinel;
};

// Makes an empty list. Out of memory: writes "Insufficient memory to allocate
// list\n" to standard error and ends the process with status 3 at once.
List* list_create();

// Allocates an unlinked element of |size| data bytes (uninitialised) and
// returns its data. Out of memory: "Not enough memory to allocate list
// node.\n" on standard error, then status 3 at once.
void* list_alloc_node(uint16_t size);

// Releases an element (its slab goes back once its last element is
// released); the shape of list_destroy's callback.
void list_free_node(void* element);

// Links the fresh |element| directly after |position| (an element, or
// list_front of the list).
void list_insert_after(List* list, void* element, void* position);

// The position before the first element: insert after it to insert in front.
void* list_front(List* list);

// First and last element, or null for an empty list.
void* list_first(List* list);
void* list_last(List* list);

// Neighbours of |element|, or null at either end. They take no list.
void* list_next(void* element);
void* list_prev(void* element);

// Hands every element, first to last, to |free_element| (which may release
// it), then releases the list header.
void list_destroy(List* list, void (*free_element)(void*));

// Called on the out-of-memory path just before the process ends with status
// 3, so the door kit can put the terminals back. Set once by the kit.
extern void (*list_out_of_memory_hook)();

// Test seam: when set, an allocation for which it returns true fails.
extern bool (*list_fail_allocation)(std::size_t bytes);
