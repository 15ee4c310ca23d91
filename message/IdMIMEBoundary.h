// The boundaries of the multipart bodies being read, innermost on top.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TIdMIMEBoundary
{
public:
    // The boundary parameter of a content type, upper-cased; empty when there is none.
    static std::string ExtractBoundary(std::string_view contentType);

    // Puts a non-empty boundary on top, unless it equals the top one without regard to case.
    void PushBoundary(std::string_view boundary);
    // Removes the top boundary; on an empty stack it does nothing.
    void PopBoundary();
    // The top boundary; empty when the stack is empty.
    std::string CurrentBoundary() const;
    void ClearBoundaries() { stack_.clear(); }
    int Count() const { return static_cast<int>(stack_.size()); }

private:
    std::vector<std::string> stack_; // the top is the back
};
