#pragma once

namespace veskar::platform {

// Lowers the calling thread's scheduling priority one step below normal.
void lowerCurrentThreadPriority();

} // namespace veskar::platform
