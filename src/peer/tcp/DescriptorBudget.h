#pragma once

namespace pellow {

// How many connections the listener may hold and still leave
// spareDescriptors of the process's descriptors free for everything else
// (a worker run needs a few for its pipes). The rest of the process is
// counted before the first accept and again whenever descriptors look short.
class DescriptorBudget {
public:
    static constexpr int spareDescriptors = 32;

    // Before accepting: re-reads the limit (it may change while we run).
    void readLimit(int held);
    // A connection the listener accepted: counts again if it took one of the
    // last spareDescriptors numbers under the limit. held counts it.
    void accepted(int descriptor, int held);
    // Accepting failed for want of descriptors: none is free.
    void exhausted(int held);
    // Counts what the rest of the process holds now (after a shortage).
    void recount(int held);

    // The most connections the listener may hold.
    int connectionLimit() const;

private:
    long limit_ = 0; // 0: no limit
    long others_ = 0;
    bool counted_ = false;
};

} // namespace pellow
