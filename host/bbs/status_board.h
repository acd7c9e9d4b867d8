// The sysop's view of the nodes: what each node is doing (its activity, HostSetActivity), printed
// as one status line whenever it changes, e.g.
//   status: node 1 Internet: Archie | node 2 connected
#pragma once

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace trovanda::bbs {

class StatusBoard {
  public:
    // out: where the line is printed; null = kept, not printed.
    explicit StatusBoard(FILE* out) : out_(out) {}

    void Set(int node, std::string_view activity);
    void Remove(int node);
    // The current line, without "status: " and the line end; "no callers" when empty.
    std::string Line() const;

  private:
    void PrintLocked() const;

    FILE* out_;
    mutable std::mutex lock_;
    std::map<int, std::string> activities_;
};

} // namespace trovanda::bbs
