#pragma once

// Shows the busy cursor over the program's window for as long as it lives,
// also when what it guards fails. A run blocks the event loop, which would
// only pass the change on to the window system once the run is over: so the
// request is sent at once through the native connection, and no event is
// processed meanwhile, so that the window neither redraws nor takes input.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
