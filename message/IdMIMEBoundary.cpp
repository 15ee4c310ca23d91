/*
 * Keeps the boundary stack of nested multipart bodies. Boundaries come from the shared
 * content-type parameter reader, so they are upper-cased.
 */
#include "message/IdMIMEBoundary.h"

#include "common/IdGlobal.h"
#include "message/IdHeaderFields.h"

std::string TIdMIMEBoundary::ExtractBoundary(std::string_view contentType)
{
    return ContentTypeParameter(contentType, "BOUNDARY=");
}

void TIdMIMEBoundary::PushBoundary(std::string_view boundary)
{
    // Pushing the top boundary again adds nothing, so a single PopBoundary removes it.
    if (!stack_.empty() && SameText(stack_.back(), boundary))
        return;
    if (!boundary.empty())
        stack_.emplace_back(boundary);
}

void TIdMIMEBoundary::PopBoundary()
{
    if (!stack_.empty())
        stack_.pop_back();
}

std::string TIdMIMEBoundary::CurrentBoundary() const { return stack_.empty() ? std::string() : stack_.back(); }
