// Ctrl+C during a long verb: while an InterruptWatch lives, SIGINT only sets
// a flag that the verb polls (the morph's progress callback does), so the
// verb can stop cleanly, write nothing and exit 130. The previous handler
// comes back when the watch ends; a SIGINT ignored on entry stays ignored.
// One watch at a time, main thread.
#pragma once

class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Whether SIGINT arrived since the watch began.
    bool Interrupted() const;
};
