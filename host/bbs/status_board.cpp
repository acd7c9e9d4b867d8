/*
 * Keeps the latest activity text of each node, in node order, and prints the whole line again
 * after a change, under one lock so that printed lines never mix.
 */
#include "status_board.h"

namespace trovanda::bbs {

void StatusBoard::Set(int node, std::string_view activity) {
    std::lock_guard guard(lock_);
    std::string& slot = activities_[node];
    slot.clear();
    for (char c : activity) // one line, whatever the door passes
        slot += (static_cast<unsigned char>(c) < 32) ? ' ' : c;
    PrintLocked();
}

void StatusBoard::Remove(int node) {
    std::lock_guard guard(lock_);
    // Removing a node that has no entry changes nothing, so nothing is printed.
    if (activities_.erase(node) > 0)
        PrintLocked();
}

std::string StatusBoard::Line() const {
    std::lock_guard guard(lock_);
    if (activities_.empty())
        return "no callers";
    std::string line;
    for (const auto& [node, activity] : activities_) {
        if (!line.empty())
            line += " | ";
        line += "node " + std::to_string(node) + " " + activity;
    }
    return line;
}

// The caller must hold lock_. The line is built here again because Line() would lock the same
// non-recursive mutex a second time.
void StatusBoard::PrintLocked() const {
    if (out_ == nullptr)
        return;
    std::string line;
    for (const auto& [node, activity] : activities_) {
        line += line.empty() ? "" : " | ";
        line += "node " + std::to_string(node) + " " + activity;
    }
    fprintf(out_, "status: %s\n", line.empty() ? "no callers" : line.c_str());
    fflush(out_);
}

} // namespace trovanda::bbs
