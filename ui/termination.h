#pragma once

// Ending the program from inside a handler. The caller's handler runs to its
// end; once control is back in the event loop every open window is hidden
// (which ends the modal showings) and the event loops return.
namespace termination {

void request();
bool requested();
// Clears the request (a new run starts with none).
void reset();

} // namespace termination
