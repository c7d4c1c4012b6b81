#pragma once

namespace quorvane {

// Gives as much of the free heap back to the system as the allocator can.
void trim_free_heap();

}  // namespace quorvane
