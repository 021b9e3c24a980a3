// The parsers read the time from Clock::get(); without the rest of the core
// (the services object) the fuzzers have one clock of their own.
#include "core/clock.h"

Clock &Clock::get()
{
    static Clock *clock = new Clock;
    return *clock;
}
