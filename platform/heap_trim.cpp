/*
 * Asks glibc's malloc_trim, with zero padding, to release free heap.
 */
#include "platform/heap_trim.h"

#include <malloc.h>

namespace quorvane {

void trim_free_heap() { malloc_trim(0); }

}  // namespace quorvane
