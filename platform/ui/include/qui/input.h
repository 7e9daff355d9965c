// Questions about the input waiting in the user-interface thread's queue, for long
// operations that let the user stop them.
#pragma once

namespace qui {

// True when an Escape key press (only the first waiting key press counts) or a left or
// right mouse button press is waiting. Nothing is consumed: every input event seen is
// delivered afterwards, in its order. The queue is looked at no more than once every
// 20 ms; in between the last answer stands. False off the user-interface thread and
// without an application.
bool IsStopInputWaiting();

}  // namespace qui
